/*
 * Keeps a small set of threads that share one queue. Post appends jobs under the mutex, and each
 * thread takes the front job and runs it with the mutex released, so jobs start in order but may
 * overlap and finish in another order.
 */
#include "platform/core/workers.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vorn {

namespace {

constexpr unsigned kWorkers = 4;

// The threads behind PostToWorkers.
class Workers {
public:
    Workers() {
        // The core count may be reported as 0, so the outer max keeps one thread at least.
        unsigned n = std::max(1u, std::min(kWorkers, std::thread::hardware_concurrency()));
        for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { Work(); });
    }
    ~Workers() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
            // Jobs not yet started are dropped, so the joins wait only for those already running.
            queue_.clear();
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
    }
    void Post(std::vector<std::function<void()>> fns) {
        {
            std::lock_guard<std::mutex> lock(m_);
            for (auto& fn : fns) queue_.push_back(std::move(fn));
        }
        // Moving the elements out left the vector's size as it was.
        if (fns.size() == 1)
            cv_.notify_one();
        else
            cv_.notify_all();
    }

private:
    void Work() {
        while (true) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
                if (stop_) return;
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            fn();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

Workers& TheWorkers() {
    static Workers workers;
    return workers;
}

}  // namespace

void PostToWorkers(std::vector<std::function<void()>> jobs) {
    if (!jobs.empty()) TheWorkers().Post(std::move(jobs));
}

}  // namespace vorn
