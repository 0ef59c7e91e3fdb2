// The SDL2 sound output. Mixing runs on the main thread at the end of each
// frame (in the draw phase) and the result is queued on the device, so the
// audio thread never touches clips or sources.
//
// Does: stereo 16-bit output at the device's rate, mono and stereo clips
// (further channels are dropped), linear resampling, looping, volumes, pause.
// Does not: 3D positioning, effects, streaming of long clips.
#include "vorn/audio/sound_output.h"

#include <algorithm>
#include <cmath>

#include "platform/window/sdl_api.h"
#include "vorn/audio/audio_source.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"

namespace vorn {
namespace {

constexpr double kMaxQueuedSeconds = 0.25;  // queue no further ahead than this

struct OutputState {
    const SdlApi* sdl = nullptr;  // set with the device
    SDL_AudioDeviceID device = 0;
    int rate = 48000;
    int hook = 0;
    bool paused = false;
    std::vector<float> mix;
    std::vector<int16_t> pcm;
    ~OutputState() {
        if (device) sdl->SDL_CloseAudioDevice(device);
    }
};

void CollectSources(Transform* t, std::vector<AudioSource*>& out) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    for (AudioSource* s : go->GetComponents<AudioSource>())
        if (s->isActiveAndEnabled() && s->isPlaying()) out.push_back(s);
    for (Transform* c : t->children()) CollectSources(c, out);
}

// The clip's sample of a channel at a fractional frame, linearly interpolated.
float SampleAt(const AudioClip& clip, double frame, int channel, bool loop) {
    int64_t n = clip.samples;
    int64_t i0 = static_cast<int64_t>(std::floor(frame));
    double f = frame - static_cast<double>(i0);
    int64_t i1 = i0 + 1;
    if (loop) {
        i0 %= n;
        i1 %= n;
    } else if (i1 >= n) {
        i1 = n - 1;
    }
    if (i0 < 0 || i0 >= n) return 0;
    int ch = std::min(channel, clip.channels - 1);
    float a = clip.pcm[static_cast<size_t>(i0 * clip.channels + ch)] / 32768.0f;
    float b = clip.pcm[static_cast<size_t>(i1 * clip.channels + ch)] / 32768.0f;
    return static_cast<float>(a + (b - a) * f);
}

void QueueFrame(Engine& e) {
    OutputState& s = e.State<OutputState>();
    if (!s.device) return;
    int frames = static_cast<int>(std::lround(e.deltaTime() * s.rate));
    if (frames <= 0) return;
    double queued = static_cast<double>(s.sdl->SDL_GetQueuedAudioSize(s.device)) / (4.0 * s.rate);
    if (queued > kMaxQueuedSeconds) return;  // a virtual clock runs ahead of real time: drop
    SoundOutput::Mix(e, s.rate, frames, s.mix);
    s.pcm.resize(s.mix.size());
    for (size_t i = 0; i < s.mix.size(); ++i)
        s.pcm[i] = static_cast<int16_t>(std::lround(std::clamp(s.mix[i], -1.0f, 1.0f) * 32767.0f));
    s.sdl->SDL_QueueAudio(s.device, s.pcm.data(), static_cast<Uint32>(s.pcm.size() * sizeof(int16_t)));
}

}  // namespace

void SoundOutput::Mix(Engine& e, int rate, int frames, std::vector<float>& out) {
    out.assign(static_cast<size_t>(frames) * 2, 0.0f);
    if (e.State<OutputState>().paused || rate <= 0 || frames <= 0) return;
    std::vector<AudioSource*> sources;
    for (GameObject* root : e.RootObjects()) CollectSources(root->transform(), sources);
    double span = static_cast<double>(frames) / rate;
    for (AudioSource* src : sources) {
        AudioClip* clip = src->clip();
        if (!clip || clip->samples <= 0 || clip->channels <= 0 || clip->frequency <= 0 ||
            clip->pcm.size() < static_cast<size_t>(clip->samples * clip->channels))
            continue;
        float vol = src->effectiveVolume();
        if (vol <= 0) continue;
        double length = static_cast<double>(clip->samples) / clip->frequency;
        double start = src->time() - span;  // this frame's stretch of the clip
        if (src->loop() && start < 0) start += length;
        for (int k = 0; k < frames; ++k) {
            double t = start + static_cast<double>(k) / rate;
            if (src->loop()) t = std::fmod(t, length);
            if (t < 0 || t >= length) continue;
            double frame = t * clip->frequency;
            out[static_cast<size_t>(k) * 2] += SampleAt(*clip, frame, 0, src->loop()) * vol;
            out[static_cast<size_t>(k) * 2 + 1] += SampleAt(*clip, frame, 1, src->loop()) * vol;
        }
    }
}

bool SoundOutput::Install(Engine& e, std::string* error) {
    OutputState& s = e.State<OutputState>();
    if (s.device) return true;
    std::string loadError;
    const SdlApi* sdl = Sdl(&loadError);
    if (!sdl) {
        if (error) *error = "no audio: " + loadError;
        return false;
    }
    if (!sdl->SDL_WasInit(SDL_INIT_AUDIO) && sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = std::string("no audio: ") + sdl->SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    s.device = sdl->SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!s.device) {
        if (error) *error = std::string("no audio output device: ") + sdl->SDL_GetError();
        return false;
    }
    s.sdl = sdl;
    s.rate = have.freq;
    sdl->SDL_PauseAudioDevice(s.device, 0);
    Engine* engine = &e;
    s.hook = e.drawPhase.Add([engine] { QueueFrame(*engine); });
    return true;
}

void SoundOutput::Uninstall(Engine& e) {
    OutputState& s = e.State<OutputState>();
    if (s.hook) e.drawPhase.Remove(s.hook);
    s.hook = 0;
    if (s.device) s.sdl->SDL_CloseAudioDevice(s.device);
    s.device = 0;
}

bool SoundOutput::installed(Engine& e) { return e.State<OutputState>().device != 0; }
void SoundOutput::SetPaused(Engine& e, bool paused) { e.State<OutputState>().paused = paused; }
bool SoundOutput::paused(Engine& e) { return e.State<OutputState>().paused; }

}  // namespace vorn
