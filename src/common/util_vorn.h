#pragma once
// Player settings and app utilities (static helpers for the shell and the game).
#include <memory>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"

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
    // Sound
    // Clips of the sound bundles, keyed by bundle URL + clip name; they stay for
    // the engine's life (an entry whose clip was freed with its bundle reloads).
    static std::map<std::string, Ref<AudioClip>>& audioTab_Vorn();
    // The common sound bundle ("mainapp/mainapp_comm.bndl").
    static std::string& soundBundleUrl_Vorn();
    // Clip names of the praise voices.
    static std::vector<std::string>& randomVO_Vorn();
    // Plays clip `soundName` of bundle `bundleUrl` as a sound effect.
    static void PlaySound(const std::string& bundleUrl, const std::string& soundName, float volume = 1, float delay = 0);
    // PlaySound with the level's sound bundle (level 0: the common bundle).
    static void PlaySoundName(const std::string& soundName, int level = 0, float volume = 1, float delay = 0);
    // Plays a clip of the level's sound bundle as looping music (`isLoop` is not
    // used) and hands its music id to `action`.
    static void PlayMusic(const std::string& soundName, std::function<void(const std::string&)> action = nullptr,
                          int level = 0, float volume = 1, bool isLoop = true);
    static void PlayRandomVO();
    static void PlayRandomLoading();
    // Background music from "mainapp/mainapp_bgm.bndl", continuing when it already plays.
    static void PlayBGM(const std::string& name);
};

}  // namespace vorn
