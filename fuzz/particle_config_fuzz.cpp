// Particle effect files: any text reads as a pex or property-list effect or
// fails with a reason; an effect that reads plays a few frames without trouble.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "vorn/core/log.h"
#include "vorn/gamekit/particle2d.h"
#include "vorn/gamekit/pex_config.h"
#include "vorn/gamekit/plist_config.h"

namespace {

void Play(const vorn::Particle2DConfig& config) {
    vorn::Particle2D emitter;
    emitter.Init(nullptr);
    emitter.SetParticle2DConfigVO(std::make_shared<vorn::Particle2DConfig>(config), /*prewarm*/ true);
    for (int i = 0; i < 3; ++i) emitter.AdvanceTime(1.0f / 30);
    if (emitter.numParticles() < 0 || emitter.numParticles() > emitter.capacity()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (vorn::Log::SetConsoleEnabled(false), true);
    (void)quiet;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (auto c = vorn::PexConfig::ParsePexConfig(text, &error))
        Play(*c);
    else if (error.empty())
        __builtin_trap();
    error.clear();
    if (auto c = vorn::PlistConfig::ParsePlistConfig(text, &error))
        Play(*c);
    else if (error.empty())
        __builtin_trap();
    return 0;
}
