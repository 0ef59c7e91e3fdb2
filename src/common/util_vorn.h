#pragma once
// Player settings and app utilities (static helpers for the shell and the game).
#include <memory>
#include <string>

#include "platform/gfx/texture.h"

namespace vorn {

class Util_Vorn {
public:
    // The stored sound switch ("audioToggle" of table "mainapp", default on).
    static bool gGetAudioIsOn();
    // Stores the switch; sets the audio manager's effect and music volumes to 1 or 0.
    static void gSetAudio(bool isOn);

    // Textures
    // Decodes persistent folder + "/" + path, else packaged folder + "/" + path
    // (PNG or JPEG) into a new texture; null when neither file exists.
    static std::shared_ptr<Texture2D> LoadTexture2D(const std::string& relativePath, bool readOnly = true);
};

}  // namespace vorn
