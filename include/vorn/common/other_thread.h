#pragma once
// The framework dispatcher: the same design as Loom on its own object "OtherThread".
#include "vorn/common/dispatcher.h"

namespace vorn {

class OtherThread : public detail::MainThreadDispatcher<OtherThread> {
public:
    static constexpr const char* kObjectName = "OtherThread";
    static OtherThread* currentThread() { return Instance(); }
    static OtherThread* _thread() { return Instance(); }
    static bool initialized() { return Initialized(); }
    static int32_t maxThreads() { return MaxThreads(); }
    static void set_maxThreads(int32_t n) { SetMaxThreads(n); }
    static int32_t numThreads() { return NumThreads(); }
};

}  // namespace vorn
