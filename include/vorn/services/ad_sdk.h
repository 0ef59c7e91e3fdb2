#pragma once
// The advertising SDK the ads manager drives (interstitial and rewarded
// formats), and its reference backend: a test SDK whose fill, latency, load
// errors, show errors and paid events come from the settings or from a test.
//
// Every answer and ad event may come on a thread of the SDK; callers hand
// them to the main thread before touching their state.
//
// Test SDK settings: "test_ads.fill" (0..1, default 1: the share of loads that
// get an ad), "test_ads.latency" (real seconds before a load answers, default
// 0), "test_ads.load_error" (text of a failed load, default "No fill"),
// "test_ads.failing_units" (unit ids whose loads always fail),
// "test_ads.show_error" (non-empty: every show fails with it),
// "test_ads.paid_micros" (value of the paid event, default 1000; negative: no
// paid event), "test_ads.auto_close" (default true: a shown ad closes at once).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"

namespace vorn {

// One loaded ad. The event callbacks are set by the caller before it shows the ad.
class VORN_API SdkAd {
public:
    virtual ~SdkAd() = default;
    virtual bool CanShowAd() const = 0;
    // Rewarded ads call `onReward` when the reward is earned.
    virtual void Show(std::function<void()> onReward = {}) = 0;
    virtual void Destroy() = 0;
    virtual std::string ResponseInfo() const = 0;
    virtual const std::string& unitId() const = 0;

    std::function<void(int64_t valueMicros, const std::string& currency)> OnAdPaid;
    std::function<void()> OnAdImpressionRecorded, OnAdClicked, OnAdFullScreenContentOpened, OnAdFullScreenContentClosed;
    std::function<void(const std::string& error)> OnAdFullScreenContentFailed;
};

enum class AdFormat { Interstitial, Rewarded };

class VORN_API AdSdk {
public:
    // An ad, or null and the error text.
    using LoadCallback = std::function<void(std::shared_ptr<SdkAd> ad, const std::string& error)>;
    virtual ~AdSdk() = default;
    virtual void Initialize(std::function<void()> done) = 0;
    virtual void Load(AdFormat format, const std::string& unitId, LoadCallback done) = 0;
};

// The engine's advertising SDK: the installed one, else a test SDK set up from the settings.
VORN_API std::shared_ptr<AdSdk> CurrentAdSdk(Engine& engine);
VORN_API void SetAdSdk(Engine& engine, std::shared_ptr<AdSdk> sdk);

// The reference backend. Answers on a thread of its own; while an answer is
// pending it holds a real operation of the engine, so on the virtual clock game
// time follows real time.
class VORN_API TestAdSdk : public AdSdk, public std::enable_shared_from_this<TestAdSdk> {
public:
    struct Options {
        double fill = 1;
        double latencySeconds = 0;
        std::string loadError = "No fill";
        std::vector<std::string> failingUnits;
        std::string showError;
        int64_t paidMicros = 1000;
        bool autoClose = true;
    };
    static Options OptionsFromSettings(Engine& engine);
    TestAdSdk(Engine& engine, Options options);
    ~TestAdSdk() override;

    void Initialize(std::function<void()> done) override;
    void Load(AdFormat format, const std::string& unitId, LoadCallback done) override;

    // ---- test controls (any thread) ----
    Options options() const;
    void SetOptions(Options o);
    // A held unit's loads (and a held initialisation: unit "") wait until released.
    void Hold(const std::string& unitId);
    void Release(const std::string& unitId);
    int Waiting(const std::string& unitId) const;
    // Loads started per unit, in order.
    std::vector<std::string> loads() const;
    // The ad on show (auto_close off): its user closes or clicks it.
    void CloseShowing();
    void ClickShowing();
    int destroyed() const;

    class Ad;

private:
    struct Job {
        std::string unit;       // "" for the initialisation
        bool holdable = false;  // loads and the initialisation; shows and user actions are never held
        std::function<void()> run;
        double latency = 0;
        std::shared_ptr<Engine::RealOperation> op;  // while the job may run
    };
    // Main thread (the op comes from the engine).
    void Enqueue(Job job);
    void Loop();
    void RunShow(const std::shared_ptr<Ad>& ad, const std::function<void()>& onReward);

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    Options options_;
    std::deque<Job> jobs_;
    std::set<std::string> held_;
    std::vector<std::string> loads_;
    std::shared_ptr<Ad> showing_;
    int destroyed_ = 0;
    uint64_t draws_ = 0;
    bool stop_ = false;
    Engine& engine_;
    std::thread thread_;
    friend class Ad;
};

}  // namespace vorn
