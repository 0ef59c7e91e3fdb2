#pragma once
// The single audio component. (First form: keeps the volumes and plays nothing.)
#include "platform/audio/audio_clip.h"
#include "platform/core/engine.h"

namespace vorn {

class AudioManager_Vorn : public Component, public Singleton<AudioManager_Vorn> {
public:
    static AudioManager_Vorn* Instance_Vorn() { return Instance(); }
    void Awake() override { ClaimSingleton(this, "[AudioManager]"); }

    void PlaySoundEffect(AudioClip* clip_Vorn, float volume = 1, float delay = 0) {}
    void PlayBgMusic(AudioClip* clip_Vorn, bool isContinue = true) {}

    // Global listener volume (scales all sound) and the background source's volume.
    float volume_Vorn() const { return volume_; }
    void set_volume_Vorn(float v) { volume_ = v; }
    float bgMusicVolume() const { return bgMusicVolume_; }
    void set_bgMusicVolume(float v) { bgMusicVolume_ = v; }

private:
    float volume_ = 1, bgMusicVolume_ = 1;
};

}  // namespace vorn
