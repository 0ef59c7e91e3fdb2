#pragma once
// The main-app dispatcher: worker actions and main-thread actions (see dispatcher.h).
#include "vorn/common/dispatcher.h"
#include "vorn/core/export.h"

namespace vorn {

class VORN_API Loom : public detail::MainThreadDispatcher<Loom> {
public:
    static constexpr const char* kObjectName = "Loom";
    // The dispatcher's operations (see dispatcher.h), compiled into the shell
    // so that a module's calls share the shell's queues.
    using Base = detail::MainThreadDispatcher<Loom>;
    static void Initialize();
    static void QueueOnMainThread(std::function<void()> action);
    static void QueueOnMainThread(std::function<void()> action, float delay);
    static std::thread* RunAsync(std::function<void()> action);
    static Loom* Instance();
    static bool Initialized();
    static int32_t MaxThreads();
    static void SetMaxThreads(int32_t n);
    static int32_t NumThreads();

    // The component that runs the main-thread queue (creates it on first use).
    static Loom* Current() { return Instance(); }
    static Loom* _current_Vorn() { return Instance(); }
    static bool initialized_Vorn() { return Initialized(); }
    static int32_t maxThreads_Vorn() { return MaxThreads(); }
    static void set_maxThreads_Vorn(int32_t n) { SetMaxThreads(n); }
    static int32_t numThreads_Vorn() { return NumThreads(); }
};

}  // namespace vorn
