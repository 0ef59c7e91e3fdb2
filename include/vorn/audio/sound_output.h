#pragma once
// Sound output: every playing audio source of an engine mixed with its volume
// and the listener volume, resampled to the device's rate, and queued on the
// SDL2 audio device once per frame. The mix follows the game clock (the
// sources' play positions), so the timing is that of the silent engine; with
// no output device nothing is heard and nothing else changes.
#include <cstdint>
#include <string>
#include <vector>

#include "vorn/core/export.h"

namespace vorn {

class Engine;

class VORN_API SoundOutput {
public:
    // Opens the default output device for the engine; false with SDL's reason
    // when there is none (the engine then stays silent).
    static bool Install(Engine& engine, std::string* error = nullptr);
    static void Uninstall(Engine& engine);
    static bool installed(Engine& engine);
    // The listener's pause: silence while set (the sources keep their timing).
    static void SetPaused(Engine& engine, bool paused);
    static bool paused(Engine& engine);

    // Mixes `frames` stereo frames at `rate` of the playing sources, ending at
    // their current play positions, into `out` (interleaved left/right, -1..1).
    static void Mix(Engine& engine, int rate, int frames, std::vector<float>& out);
};

}  // namespace vorn
