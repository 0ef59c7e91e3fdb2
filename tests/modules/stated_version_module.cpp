// A module that states another module API version than the headers' (or,
// without VORN_TEST_STATED_VERSION, none at all), for the loader's version check.
#include "vorn/code/code_module.h"
#include "vorn/core/log.h"

// A process-wide static of an inline function, as game code has them: the
// dynamic loader cannot unload a module that defines one.
__attribute__((visibility("default"))) inline int& RunCount() {
    static int count = 0;
    return count;
}

#ifdef VORN_TEST_STATED_VERSION
VORN_MODULE_EXPORT const int VornModuleApiVersion = VORN_TEST_STATED_VERSION;
#endif

VORN_MODULE_EXPORT int VornModuleMain(vorn::ModuleContext*) {
    vorn::Log::Info("stated-version module ran " + std::to_string(++RunCount()));
    return 0;
}
