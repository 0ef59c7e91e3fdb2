#include "platform/io/backends.h"

#include "platform/core/engine.h"

namespace vorn {

void InstallDefaultBackends(Engine& engine) {
    // Plain paths and "file://" addresses are always served by the built-in file backend.
    (void)engine;
}

}  // namespace vorn
