#pragma once
// An audio source: plays one clip at a volume, once or looping. Playback runs
// on the engine's game clock, so the playing state and the play time are exact
// on the virtual clock. Headless hosts produce no sound; an output device, when
// a host has one, reads `time()`, `isPlaying()` and `effectiveVolume()`.
#include <memory>

#include "vorn/audio/audio_clip.h"
#include "vorn/core/component.h"
#include "vorn/core/export.h"

namespace vorn {

// The global listener volume (0..1) of an engine: scales every source.
class VORN_API AudioListener {
public:
    static float volume();
    static void set_volume(float v);
};

class VORN_API AudioSource : public Component {
public:
    AudioClip* clip() const { return clip_.get(); }
    // Setting a clip stops the source. The shared form keeps the clip alive
    // for as long as the source holds it.
    void set_clip(AudioClip* clip);
    void set_clip(std::shared_ptr<AudioClip> clip);

    float volume() const { return volume_; }
    void set_volume(float v);
    bool loop() const { return loop_; }
    // Turning looping off while playing lets the current pass finish.
    void set_loop(bool loop);
    bool playOnAwake() const { return playOnAwake_; }
    void set_playOnAwake(bool on) { playOnAwake_ = on; }

    // Plays from the start (restarts when already playing). Nothing without a clip.
    void Play();
    void Stop();
    void Pause();
    void UnPause();
    // True from Play until the clip's end (never ends while looping); false
    // when stopped, paused or without a clip.
    bool isPlaying() const;
    // Play position in seconds within the clip (0 when stopped).
    double time() const;
    void set_time(double seconds);
    // Volume times the listener volume.
    float effectiveVolume() const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    enum class State { Stopped, Playing, Paused };
    double Now() const;
    double ClipLength() const;
    // Turns a finished single pass into Stopped.
    void Settle() const;

    Ref<AudioClip> clip_;
    std::shared_ptr<AudioClip> keep_;
    float volume_ = 1;
    bool loop_ = false;
    bool playOnAwake_ = true;
    mutable State state_ = State::Stopped;
    mutable double start_ = 0;  // game time at which position 0 played
    double pausedAt_ = 0;       // position while paused
};

}  // namespace vorn
