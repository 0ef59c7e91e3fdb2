#pragma once
// Work over many independent items on several threads, for the blocking
// steps of the content update (hashing files, moving files into place) whose
// cost is mostly waiting on the disk.
#include <cstddef>
#include <functional>

namespace vorn {

// Calls fn(i) once for every i in [0, n), on up to `threads` threads (0: one
// per core), the calling thread among them; returns when every call returned.
// Items are handed out one at a time, so a slow item does not hold the rest.
void ParallelFor(size_t n, unsigned threads, const std::function<void(size_t)>& fn);

}  // namespace vorn
