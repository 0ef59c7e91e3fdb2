#pragma once
// Bundle files read and prepared on worker threads ahead of the bundle
// manager's loads. The manager still loads every bundle at the same point of
// its task, in dependency order; it only finds the file's bytes and its
// pictures and sounds already decoded. A prepared file is handed over only
// when the same file (path, size and time) is asked for with the same decode
// budget; anything else is read again on the main thread.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/bundle/bundle_prepare.h"

namespace vorn {

class BundlePrefetch : public std::enable_shared_from_this<BundlePrefetch> {
public:
    struct Result {
        bool read = false;  // false: the file could not be read (`error` says why)
        std::string error;
        PreparedBundle prepared;
    };

    // The files are read on a process-wide pool of worker threads.
    BundlePrefetch() = default;
    BundlePrefetch(const BundlePrefetch&) = delete;
    BundlePrefetch& operator=(const BundlePrefetch&) = delete;

    // Queues, in order, the files of `keys` (bundle paths) not wanted yet, with the
    // path `resolve` gives (empty: no file); counts one user of each that is
    // wanted, and gives those keys back for Release.
    std::vector<std::string> Want(const std::vector<std::string>& keys,
                                  const std::function<std::string(const std::string&)>& resolve, uint64_t budget);
    void Release(const std::vector<std::string>& keys);
    bool Wanted(const std::string& key);
    // The prepared file of `key` when it is `realPath`, unchanged, with that budget;
    // waits while a worker is at it. Nothing when it was never wanted, is not
    // started yet (the caller reads it itself) or does not match.
    std::optional<Result> Take(const std::string& key, const std::string& realPath, uint64_t budget);
    void Clear();

private:
    struct Job;
    void Run(const std::shared_ptr<Job>& job);  // on a worker
    // With the lock held: drop a job's result.
    void Forget(Job& job);
    void Unhold(Job& job);

    std::mutex m_;
    std::condition_variable done_;                                // a job finished
    std::unordered_map<std::string, std::shared_ptr<Job>> jobs_;  // by key
    uint64_t held_ = 0;                                           // memory of finished results not yet taken
};

// Gives back a task's wanted files when the task ends (or is stopped).
class PrefetchLease {
public:
    PrefetchLease() = default;
    PrefetchLease(std::weak_ptr<BundlePrefetch> owner, std::vector<std::string> keys)
        : owner_(std::move(owner)), keys_(std::move(keys)) {}
    PrefetchLease(PrefetchLease&& o) noexcept = default;
    PrefetchLease& operator=(PrefetchLease&& o) noexcept {
        Drop();
        owner_ = std::move(o.owner_);
        keys_ = std::move(o.keys_);
        return *this;
    }
    ~PrefetchLease() { Drop(); }
    bool empty() const { return keys_.empty(); }

private:
    void Drop() {
        if (auto p = owner_.lock()) p->Release(keys_);
        keys_.clear();
    }
    std::weak_ptr<BundlePrefetch> owner_;
    std::vector<std::string> keys_;
};

}  // namespace vorn
