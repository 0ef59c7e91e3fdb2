#include "assets/bundle_prefetch.h"

#include "assets/file_stamp.h"
#include "platform/core/workers.h"
#include "vorn/core/fs.h"

namespace vorn {

namespace {

bool SameStamp(const std::optional<FileStamp>& a, const std::optional<FileStamp>& b) { return a && b && *a == *b; }

}  // namespace

struct BundlePrefetch::Job {
    std::string realPath;
    uint64_t budget = 0;
    int users = 0;
    enum class State { Queued, Running, Done } state = State::Queued;
    std::optional<FileStamp> stamp;  // of the file as read (empty when it changed during the read)
    Result result;
    uint64_t held = 0;  // memory the result holds while nobody has taken it
    uint64_t size = 0;  // of the file, once a worker has started on it
};

namespace {

// Prepared files waiting to be taken hold at most about this much memory; beyond
// it the workers pass files over (the loads read them themselves).
constexpr uint64_t kMaxHeldBytes = uint64_t{64} << 20;
// A load waits for a worker still reading a file of at least this size.
constexpr uint64_t kWaitBytes = 64 * 1024;
}  // namespace

std::vector<std::string> BundlePrefetch::Want(const std::vector<std::string>& keys,
                                              const std::function<std::string(const std::string&)>& resolve,
                                              uint64_t budget) {
    std::vector<std::string> taken;
    std::vector<const std::string*> fresh;
    {
        std::lock_guard<std::mutex> lock(m_);
        for (const std::string& key : keys) {
            auto it = jobs_.find(key);
            if (it == jobs_.end()) {
                fresh.push_back(&key);
            } else {
                ++it->second->users;
                taken.push_back(key);
            }
        }
    }
    if (fresh.empty()) return taken;
    // Resolved outside the lock (file tests); only the main thread adds jobs.
    std::vector<std::shared_ptr<Job>> made;
    for (const std::string* key : fresh) {
        std::string real = resolve(*key);
        if (real.empty()) continue;
        auto job = std::make_shared<Job>();
        job->realPath = std::move(real);
        job->budget = budget;
        job->users = 1;
        made.push_back(std::move(job));
        taken.push_back(*key);
    }
    {
        std::lock_guard<std::mutex> lock(m_);
        size_t k = taken.size() - made.size();
        for (auto& job : made) jobs_[taken[k++]] = job;
    }
    std::weak_ptr<BundlePrefetch> self = weak_from_this();
    std::vector<std::function<void()>> work;
    for (auto& job : made)
        work.push_back([self, job] {
            if (auto p = self.lock()) p->Run(job);
        });
    if (!work.empty()) PostToWorkers(std::move(work));
    return taken;
}

void BundlePrefetch::Forget(Job& job) {
    job.users = 0;  // a queued job is passed over
    job.result = {};
    Unhold(job);
}

void BundlePrefetch::Unhold(Job& job) {
    held_ -= job.held;
    job.held = 0;
}

bool BundlePrefetch::Wanted(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_);
    return jobs_.count(key) != 0;
}

void BundlePrefetch::Release(const std::vector<std::string>& keys) {
    std::lock_guard<std::mutex> lock(m_);
    for (const std::string& key : keys) {
        auto it = jobs_.find(key);
        if (it == jobs_.end() || --it->second->users > 0) continue;
        Forget(*it->second);
        jobs_.erase(it);
    }
}

std::optional<BundlePrefetch::Result> BundlePrefetch::Take(const std::string& key, const std::string& realPath,
                                                           uint64_t budget) {
    std::shared_ptr<Job> job;
    {
        std::unique_lock<std::mutex> lock(m_);
        auto it = jobs_.find(key);
        if (it == jobs_.end()) return std::nullopt;
        job = it->second;
        jobs_.erase(it);
        // Not started, or a small file being read: reading it here is quicker
        // than waiting for the worker (which drops its result).
        if (job->state == Job::State::Queued || (job->state == Job::State::Running && job->size < kWaitBytes)) {
            job->users = 0;
            return std::nullopt;
        }
        done_.wait(lock, [&] { return job->state == Job::State::Done; });
        Unhold(*job);
    }
    if (job->realPath != realPath || job->budget != budget || !SameStamp(job->stamp, StampOf(realPath)))
        return std::nullopt;
    return std::move(job->result);
}

void BundlePrefetch::Clear() {
    std::lock_guard<std::mutex> lock(m_);
    for (auto& [_, job] : jobs_) Forget(*job);
    jobs_.clear();
}

void BundlePrefetch::Run(const std::shared_ptr<Job>& job) {
    {
        std::lock_guard<std::mutex> lock(m_);
        // Released or taken before it started, or too much already waits to be taken.
        if (job->users == 0 || held_ >= kMaxHeldBytes) return;
        job->state = Job::State::Running;
    }
    std::optional<FileStamp> before = StampOf(job->realPath);
    {
        std::lock_guard<std::mutex> lock(m_);
        job->size = before ? static_cast<uint64_t>(before->first) : 0;
    }
    std::string error;
    auto bytes = fs::ReadBytes(job->realPath, &error);
    Result r;
    if (bytes) {
        r.read = true;
        r.prepared = PrepareBundle(std::make_shared<const std::vector<uint8_t>>(std::move(*bytes)), job->budget);
    } else {
        r.error = error;
    }
    std::optional<FileStamp> after = StampOf(job->realPath);
    {
        std::lock_guard<std::mutex> lock(m_);
        job->stamp = SameStamp(before, after) ? after : std::nullopt;
        job->state = Job::State::Done;
        if (job->users > 0) {  // still wanted
            job->held = PreparedBytes(r.prepared);
            held_ += job->held;
            job->result = std::move(r);
        }
    }
    done_.notify_all();
}

}  // namespace vorn
