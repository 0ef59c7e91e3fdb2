#pragma once
// Player settings and app utilities (static helpers for the shell and the game).
#include <string>

namespace vorn {

class Util_Vorn {
public:
    // The stored sound switch ("audioToggle" of table "mainapp", default on).
    static bool gGetAudioIsOn();
    // Stores the switch; sets the audio manager's effect and music volumes to 1 or 0.
    static void gSetAudio(bool isOn);
};

}  // namespace vorn
