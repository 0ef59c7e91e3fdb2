// The engine header stays light: a module that includes it gets no thread,
// mutex or JSON headers (the engine's private side keeps them).
#include "vorn/core/engine.h"

#if defined(_GLIBCXX_THREAD) || defined(_GLIBCXX_MUTEX)
#error "vorn/core/engine.h pulls in <thread> or <mutex>"
#endif
#if defined(INCLUDE_NLOHMANN_JSON_HPP_) || defined(INCLUDE_NLOHMANN_JSON_FWD_HPP_)
#error "vorn/core/engine.h pulls in nlohmann/json"
#endif
