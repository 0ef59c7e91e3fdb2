#pragma once
// A process-wide pool of a few worker threads for short blocking jobs that
// the main thread hands off (file reads and writes, decoding), so that no
// engine starts or joins threads of its own. Jobs run in the order posted.
#include <functional>
#include <vector>

namespace vorn {

void PostToWorkers(std::vector<std::function<void()>> jobs);
inline void PostToWorkers(std::function<void()> job) {
    std::vector<std::function<void()>> one;
    one.push_back(std::move(job));
    PostToWorkers(std::move(one));
}

}  // namespace vorn
