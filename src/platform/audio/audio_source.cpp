/*
 * Tracks where an audio source is in its clip by arithmetic on engine time, without touching
 * samples. While playing, the position follows from a stored start time; while paused, it is
 * stored itself. No update step ends a clip: Settle applies the end lazily, so the methods that
 * read or shift the position call it first. Volumes are held to 0..1, and the listener's is shared
 * through the engine's state.
 */
#include "vorn/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "vorn/core/engine.h"

namespace vorn {

namespace {
// Game time is a sum of frame steps: allow for its rounding at the clip's end.
constexpr double kEps = 1e-9;

struct ListenerState {
    float volume = 1;
};

// NaN needs its own test because std::clamp would return it unchanged.
float Clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
}  // namespace

float AudioListener::volume() { return Engine::Current().State<ListenerState>().volume; }
void AudioListener::set_volume(float v) { Engine::Current().State<ListenerState>().volume = Clamp01(v); }

double AudioSource::Now() const { return engine().time(); }

double AudioSource::ClipLength() const {
    AudioClip* c = clip_.get();
    return c ? c->length : 0.0;
}

void AudioSource::Settle() const {
    if (state_ == State::Stopped) return;
    double len = ClipLength();
    if (len <= 0) {
        state_ = State::Stopped;
        return;
    }
    // Ten steps of 0.1 s sum to just under 1.0, so without kEps a 1 s clip would still count as
    // playing. A looping clip never ends here.
    if (state_ == State::Playing && !loop_ && Now() - start_ >= len - kEps) state_ = State::Stopped;
}

void AudioSource::set_clip(AudioClip* clip) {
    Stop();
    clip_ = Ref<AudioClip>(clip);
    // Setting the clip already owned keeps the ownership; another pointer drops it.
    if (keep_.get() != clip) keep_.reset();
}

void AudioSource::set_clip(std::shared_ptr<AudioClip> clip) {
    Stop();
    clip_ = Ref<AudioClip>(clip.get());
    keep_ = std::move(clip);
}

void AudioSource::set_volume(float v) { volume_ = Clamp01(v); }

void AudioSource::set_loop(bool loop) {
    Settle();
    if (loop_ && !loop && state_ == State::Playing) {
        // Keep the position within the current pass.
        double len = ClipLength();
        // At 7.5 s into a 3 s clip pos is 1.5, so the current pass plays out and then stops.
        double pos = std::fmod(Now() - start_, len);
        start_ = Now() - pos;
    }
    loop_ = loop;
}

void AudioSource::Play() {
    if (!clip_) {
        state_ = State::Stopped;
        return;
    }
    state_ = State::Playing;
    start_ = Now();
}

void AudioSource::Stop() { state_ = State::Stopped; }

void AudioSource::Pause() {
    Settle();
    if (state_ != State::Playing) return;
    // Read before the state changes: once Paused, time() would return the old pausedAt_.
    pausedAt_ = time();
    state_ = State::Paused;
}

void AudioSource::UnPause() {
    Settle();
    if (state_ != State::Paused) return;
    state_ = State::Playing;
    // Paused at 3 s and resumed at 20 s, start_ becomes 17.
    start_ = Now() - pausedAt_;
}

bool AudioSource::isPlaying() const {
    Settle();
    return state_ == State::Playing;
}

double AudioSource::time() const {
    Settle();
    switch (state_) {
        case State::Stopped:
            return 0;
        case State::Paused:
            return pausedAt_;
        case State::Playing:
            break;
    }
    double len = ClipLength();
    double pos = Now() - start_;
    return loop_ ? std::fmod(pos, len) : std::min(pos, len);
}

void AudioSource::set_time(double seconds) {
    Settle();
    double len = ClipLength();
    double pos = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, std::max(0.0, len));
    if (state_ == State::Playing)
        start_ = Now() - pos;
    else if (state_ == State::Paused)
        pausedAt_ = pos;
}

float AudioSource::effectiveVolume() const { return volume_ * AudioListener::volume(); }

void AudioSource::OnEnable() {
    if (playOnAwake_ && clip_) Play();
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace vorn
