#pragma once
// The framework dispatcher: the same design as Loom on its own object "OtherThread".
#include "vorn/common/dispatcher.h"
#include "vorn/core/export.h"

namespace vorn {

class VORN_API OtherThread : public detail::MainThreadDispatcher<OtherThread> {
public:
    static constexpr const char* kObjectName = "OtherThread";
    // The dispatcher's operations (see dispatcher.h), compiled into the shell
    // so that a module's calls share the shell's queues.
    using Base = detail::MainThreadDispatcher<OtherThread>;
    static void Initialize();
    static void QueueOnMainThread(std::function<void()> action);
    static void QueueOnMainThread(std::function<void()> action, float delay);
    static std::thread* RunAsync(std::function<void()> action);
    static OtherThread* Instance();
    static bool Initialized();
    static int32_t MaxThreads();
    static void SetMaxThreads(int32_t n);
    static int32_t NumThreads();

    static OtherThread* currentThread() { return Instance(); }
    static OtherThread* _thread() { return Instance(); }
    static bool initialized() { return Initialized(); }
    static int32_t maxThreads() { return MaxThreads(); }
    static void set_maxThreads(int32_t n) { SetMaxThreads(n); }
    static int32_t numThreads() { return NumThreads(); }
};

}  // namespace vorn
