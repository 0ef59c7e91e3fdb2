/*
 * Spreads a counted loop over threads that draw their indices from one shared atomic counter.
 */
#include "platform/core/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace vorn {

void ParallelFor(size_t n, unsigned threads, const std::function<void(size_t)>& fn) {
    if (n == 0) return;
    unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    // Never more threads than items: 3 items with 8 threads asked for use 3.
    size_t count = std::min<size_t>(n, threads ? threads : hw);
    if (count <= 1) {
        for (size_t i = 0; i < n; ++i) fn(i);
        return;
    }
    std::atomic<size_t> next{0};
    auto work = [&] {
        // fetch_add hands each index to one thread; relaxed order is enough because the joins
        // below publish the results.
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) fn(i);
    };
    std::vector<std::thread> pool;
    pool.reserve(count - 1);
    // Starts at 1 because the calling thread is the remaining worker.
    for (size_t t = 1; t < count; ++t) pool.emplace_back(work);
    work();
    // The workers use locals of this function by reference, so they must end before it returns.
    for (auto& t : pool) t.join();
}

}  // namespace vorn
