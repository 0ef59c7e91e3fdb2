#pragma once
// The main-app dispatcher: worker actions and main-thread actions (see dispatcher.h).
#include "vorn/common/dispatcher.h"

namespace vorn {

class Loom : public detail::MainThreadDispatcher<Loom> {
public:
    static constexpr const char* kObjectName = "Loom";
    // The component that runs the main-thread queue (creates it on first use).
    static Loom* Current() { return Instance(); }
    static Loom* _current_Vorn() { return Instance(); }
    static bool initialized_Vorn() { return Initialized(); }
    static int32_t maxThreads_Vorn() { return MaxThreads(); }
    static void set_maxThreads_Vorn(int32_t n) { SetMaxThreads(n); }
    static int32_t numThreads_Vorn() { return NumThreads(); }
};

}  // namespace vorn
