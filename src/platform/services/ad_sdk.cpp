// The test advertising SDK: a worker thread that answers loads and shows as the
// options say. It does not render anything; a shown ad "plays" at once.
#include "vorn/services/ad_sdk.h"

#include <algorithm>
#include <chrono>

#include "vorn/core/log.h"
#include "vorn/core/settings.h"

namespace vorn {

namespace {
struct AdSdkSlot {
    std::shared_ptr<AdSdk> sdk;
};
}  // namespace

// Builds the test SDK on first use if none was set. It has to be owned by a shared_ptr, because
// its jobs rely on weak_from_this.
std::shared_ptr<AdSdk> CurrentAdSdk(Engine& engine) {
    auto& slot = engine.State<AdSdkSlot>();
    if (!slot.sdk) slot.sdk = std::make_shared<TestAdSdk>(engine, TestAdSdk::OptionsFromSettings(engine));
    return slot.sdk;
}

// Passing null empties the slot, and the next CurrentAdSdk then builds a new test SDK.
void SetAdSdk(Engine& engine, std::shared_ptr<AdSdk> sdk) { engine.State<AdSdkSlot>().sdk = std::move(sdk); }

// Holds the SDK weakly, so an ad kept by the game does not keep the SDK and its thread alive. The
// two flags are atomic because the caller and the worker thread can touch the same ad.
class TestAdSdk::Ad : public SdkAd, public std::enable_shared_from_this<TestAdSdk::Ad> {
public:
    Ad(std::weak_ptr<TestAdSdk> sdk, AdFormat format, std::string unit, std::string info)
        : sdk_(std::move(sdk)), format_(format), unit_(std::move(unit)), info_(std::move(info)) {}
    bool CanShowAd() const override { return !destroyed_.load() && !shown_.load(); }
    void Show(std::function<void()> onReward) override {
        auto sdk = sdk_.lock();
        if (!sdk) return;
        // Set before the job is queued, so CanShowAd is false at once and stays false even when
        // the show then fails.
        shown_ = true;
        auto self = shared_from_this();
        Job job;
        // The job keeps the ad alive until it has run but refers to the SDK weakly; the SDK owns
        // the queue, so a strong reference would form a cycle.
        job.run = [w = sdk_, self, onReward] {
            if (auto s = w.lock()) s->RunShow(self, onReward);
        };
        sdk->Enqueue(std::move(job));
    }
    void Destroy() override {
        // The exchange lets just the first call through, so an ad destroyed twice is counted once.
        if (destroyed_.exchange(true)) return;
        if (auto sdk = sdk_.lock()) {
            std::lock_guard<std::mutex> lock(sdk->mutex_);
            ++sdk->destroyed_;
        }
    }
    std::string ResponseInfo() const override { return info_; }
    const std::string& unitId() const override { return unit_; }
    AdFormat format() const { return format_; }
    bool destroyed() const { return destroyed_.load(); }

private:
    std::weak_ptr<TestAdSdk> sdk_;
    AdFormat format_;
    std::string unit_, info_;
    std::atomic<bool> destroyed_{false}, shown_{false};
};

TestAdSdk::Options TestAdSdk::OptionsFromSettings(Engine& engine) {
    const Settings& s = engine.settings();
    Options o;
    // The value already in the fresh Options serves as the fallback, so a missing setting keeps
    // its default.
    o.fill = s.Get<double>("test_ads.fill", o.fill);
    o.latencySeconds = s.Get<double>("test_ads.latency", o.latencySeconds);
    o.loadError = s.GetString("test_ads.load_error", o.loadError);
    o.failingUnits = s.Get<std::vector<std::string>>("test_ads.failing_units", {});
    o.showError = s.GetString("test_ads.show_error", "");
    o.paidMicros = s.Get<int64_t>("test_ads.paid_micros", o.paidMicros);
    o.autoClose = s.Get<bool>("test_ads.auto_close", o.autoClose);
    return o;
}

TestAdSdk::TestAdSdk(Engine& engine, Options options) : options_(std::move(options)), engine_(engine) {
    thread_ = std::thread([this] { Loop(); });
}

// Sets stop_ under the lock so that the worker cannot miss it between its check and its wait, then
// joins. Jobs still queued are discarded without running, and their callbacks are not called.
TestAdSdk::~TestAdSdk() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

TestAdSdk::Options TestAdSdk::options() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return options_;
}

void TestAdSdk::SetOptions(Options o) {
    std::lock_guard<std::mutex> lock(mutex_);
    options_ = std::move(o);
}

void TestAdSdk::Enqueue(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A job's op doubles as its permission to run: Loop picks only jobs that have one. The
        // check and the push share one lock, so a Release cannot fall between them and leave the
        // job stuck.
        if (!job.holdable || !held_.count(job.unit)) job.op = engine_.BeginRealOperation();
        jobs_.push_back(std::move(job));
    }
    cv_.notify_all();
}

void TestAdSdk::Initialize(std::function<void()> done) {
    Job job;
    job.holdable = true;  // under the unit ""
    job.run = [done = std::move(done)] {
        if (done) done();
    };
    Enqueue(std::move(job));
}

void TestAdSdk::Load(AdFormat format, const std::string& unitId, LoadCallback done) {
    Job job;
    job.unit = unitId;
    job.holdable = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loads_.push_back(unitId);
        // Latency is fixed when the load is requested, while fill, failing units and error text
        // are read when the job runs. A SetOptions call in between changes the outcome but not the
        // delay.
        job.latency = options_.latencySeconds;
    }
    std::weak_ptr<TestAdSdk> weak = weak_from_this();
    job.run = [weak, format, unitId, done = std::move(done)] {
        auto self = weak.lock();
        // If the SDK is gone, the load ends without an answer.
        if (!self) return;
        std::shared_ptr<Ad> ad;
        std::string error;
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            const Options& o = self->options_;
            bool failing = std::find(o.failingUnits.begin(), o.failingUnits.end(), unitId) != o.failingUnits.end();
            // Fill as an even spread: of every 1/fill loads, one gets an ad.
            bool filled = o.fill >= 1 || (o.fill > 0 && static_cast<uint64_t>((self->draws_ + 1) * o.fill) >
                                                            static_cast<uint64_t>(self->draws_ * o.fill));
            // Loads of failing units use up a draw too. With a fill of 0.25, draws 0 to 2 compare
            // 0 with 0 and get nothing, and draw 3 compares 1 with 0, so the fourth load gets an
            // ad.
            ++self->draws_;
            if (failing || !filled)
                error = o.loadError;
            else
                ad = std::make_shared<Ad>(weak, format, unitId, "test-sdk unit " + unitId);
        }
        // Called after the lock is released, so the callback may call back into the SDK without
        // deadlocking on mutex_.
        done(ad, error);
    };
    Enqueue(std::move(job));
}

void TestAdSdk::RunShow(const std::shared_ptr<Ad>& ad, const std::function<void()>& onReward) {
    // Works on a copy of the options, so no lock is held while the ad's callbacks run on the
    // worker thread.
    Options o = options();
    if (!o.showError.empty()) {
        if (ad->OnAdFullScreenContentFailed) ad->OnAdFullScreenContentFailed(o.showError);
        return;
    }
    if (ad->OnAdFullScreenContentOpened) ad->OnAdFullScreenContentOpened();
    if (ad->OnAdImpressionRecorded) ad->OnAdImpressionRecorded();
    if (o.paidMicros >= 0 && ad->OnAdPaid) ad->OnAdPaid(o.paidMicros, "USD");
    // A negative paidMicros suppresses the reward as well as the paid event; zero still gives
    // both.
    if (ad->format() == AdFormat::Rewarded && o.paidMicros >= 0 && onReward) onReward();
    if (o.autoClose) {
        if (ad->OnAdFullScreenContentClosed) ad->OnAdFullScreenContentClosed();
    } else {
        std::lock_guard<std::mutex> lock(mutex_);
        // With autoClose off, this reference keeps the ad alive until CloseShowing takes it or
        // another show replaces it.
        showing_ = ad;
    }
}

void TestAdSdk::CloseShowing() {
    std::shared_ptr<Ad> ad;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Moved out, so a second call finds nothing and the ad is closed once. The job is not
        // holdable, so Hold cannot delay it.
        ad = std::move(showing_);
    }
    if (!ad) return;
    Job job;
    job.run = [ad] {
        if (ad->OnAdFullScreenContentClosed) ad->OnAdFullScreenContentClosed();
    };
    Enqueue(std::move(job));
}

void TestAdSdk::ClickShowing() {
    std::shared_ptr<Ad> ad;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied rather than moved: the ad stays on show and can be clicked again or closed later.
        ad = showing_;
    }
    if (!ad) return;
    Job job;
    job.run = [ad] {
        if (ad->OnAdClicked) ad->OnAdClicked();
    };
    Enqueue(std::move(job));
}

void TestAdSdk::Hold(const std::string& unitId) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Affects jobs queued from now on; one that already has its op still runs.
    held_.insert(unitId);
}

void TestAdSdk::Release(const std::string& unitId) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.erase(unitId);
        // Gives the waiting jobs of this unit their op. They keep their place in the queue and so
        // run in the order they were requested.
        for (auto& j : jobs_)
            if (j.holdable && j.unit == unitId && !j.op) j.op = engine_.BeginRealOperation();
    }
    cv_.notify_all();
}

int TestAdSdk::Waiting(const std::string& unitId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(jobs_.begin(), jobs_.end(),
                                          [&](const Job& j) { return j.holdable && j.unit == unitId && !j.op; }));
}

std::vector<std::string> TestAdSdk::loads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return loads_;
}

int TestAdSdk::destroyed() const {
    // Counts ads whose Destroy ran while the SDK still existed.
    std::lock_guard<std::mutex> lock(mutex_);
    return destroyed_;
}

// Runs the first job that is not held, in queue order, after its latency.
void TestAdSdk::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        auto it = jobs_.end();
        cv_.wait(lock, [&] {
            if (stop_) return true;
            // Skips jobs without an op, so a held job does not block later ones: with a held A
            // before B, B runs.
            it = std::find_if(jobs_.begin(), jobs_.end(), [](const Job& j) { return j.op != nullptr; });
            return it != jobs_.end();
        });
        if (stop_) return;
        // Taken out of the queue before the lock is let go, since other threads may change jobs_
        // from then on and invalidate the iterator.
        Job job = std::move(*it);
        jobs_.erase(it);
        if (job.latency > 0) {
            // Waits only for stop_, so new jobs do not cut the delay short. With one worker the
            // delays add up: two loads of 0.5 s queued together are answered after about 0.5 s and
            // 1 s.
            cv_.wait_for(lock, std::chrono::duration<double>(job.latency), [&] { return stop_; });
            if (stop_) return;
        }
        lock.unlock();
        // A job may hold the last reference to the SDK (its answer locks a weak
        // pointer); the last release must not happen on this thread, whose
        // destructor would join itself. Holding one here and handing it to the
        // main thread afterwards makes sure of that.
        std::shared_ptr<TestAdSdk> keep = weak_from_this().lock();
        job.run();
        // Released after the run, so the real operation also covers the job's callbacks.
        job.op.reset();
        if (keep) engine_.Post([k = std::move(keep)] {});
        lock.lock();
    }
}

}  // namespace vorn
