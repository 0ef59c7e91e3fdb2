#pragma once
// Plays a video file into a render texture, on the game clock.
//
//   auto* vp = go->AddComponent<VideoPlayer>();
//   vp->url = "file:///data/sdk/vitial/castle.mp4";
//   vp->targetTexture = RenderTexture::Create(128, 128);
//   vp->prepareCompleted.Add([](VideoPlayer* p) { p->Play(); });
//   vp->Prepare();
//
// Demuxing and decoding run on a worker thread of the player (the library's
// FFmpeg backend); frames are converted to RGBA there. Each frame on the main
// thread the player advances its time by the frame's game time while playing,
// shows the newest decoded frame whose time has come in `frameTexture()` and,
// when a render device is installed, copies it into `targetTexture`. When the
// frame that is due has not been decoded yet the video time waits for it (the
// video never skips or runs ahead of its pictures), so on the virtual clock
// playback is exact and deterministic.
//
// Events run on the main thread: `prepareCompleted` once the file is open and
// its first frame decoded; `errorReceived` with a reason when the file cannot
// be opened or decoded (the player then stays unprepared); `loopPointReached`
// when the last frame has been shown — a looping player starts again from the
// first frame, any other stops (a later `Play()` starts from the beginning).
//
// The sound track, when there is one and `playAudioTrack` is set, is decoded
// on a second worker into an audio clip played by an AudioSource on the
// player's object, kept in step with the video time (the engine's sound output
// mixes it with every other source; it follows the listener volume). The
// pictures do not wait for it: until it is decoded the video plays silent.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "vorn/audio/audio_clip.h"
#include "vorn/audio/audio_source.h"
#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/multicast.h"
#include "vorn/gfx/render_texture.h"
#include "vorn/gfx/texture.h"

namespace vorn {

namespace video {
class VideoDecoder;
}

class VORN_API VideoPlayer : public Component {
public:
    VideoPlayer();
    ~VideoPlayer() override;

    // A plain path or a "file://" address.
    std::string url;
    bool isLooping = false;
    // Prepare and play when enabled.
    bool playOnAwake = false;
    // Play the sound track (set before Prepare).
    bool playAudioTrack = true;
    // Where the frames go (any size: the picture is scaled over it).
    std::shared_ptr<RenderTexture> targetTexture;

    Multicast<VideoPlayer*> prepareCompleted;
    Multicast<VideoPlayer*> loopPointReached;
    Multicast<VideoPlayer*, const std::string&> errorReceived;

    // Opens `url` on the worker; a second call while preparing or prepared does nothing.
    void Prepare();
    // Plays (preparing first when needed); after the end, from the start again.
    void Play();
    void Pause();
    // Stops and returns to the first frame; the player stays prepared.
    void Stop();

    bool isPrepared() const { return prepared_; }
    bool isPlaying() const { return playing_; }
    bool isPaused() const { return prepared_ && !playing_ && started_ && !atEnd_; }
    // The reason of the last failure (empty when none).
    const std::string& error() const { return error_; }

    // Picture size, frames per second, length in seconds (0 until prepared).
    int width() const { return width_; }
    int height() const { return height_; }
    double frameRate() const { return frameRate_; }
    double length() const { return length_; }
    uint64_t frameCount() const { return frameCount_; }
    bool hasAudioTrack() const { return hasAudio_; }
    // Video time of the playback position, seconds from the first frame.
    double time() const { return time_; }
    // Index of the frame on show (-1 before the first).
    int64_t frame() const { return frameIndex_; }
    // The frame on show as a readable texture (null before the first).
    Texture2D* frameTexture() const { return frameTexture_.get(); }
    // The source playing the sound track (null until it is decoded, or without one).
    AudioSource* audioSource() const { return audioSource_.get(); }

protected:
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Opened(bool ok);
    void Advance();
    void Restart();
    void StartAudioTrack(const std::string& path);
    void AudioReady(std::shared_ptr<AudioClip> clip, const std::string& error);
    void SyncAudio();
    void StopAudioWorker();
    void ReachedEnd();
    void CopyToTarget();

    std::unique_ptr<video::VideoDecoder> decoder_;
    std::string path_;
    std::thread audioWorker_;
    std::shared_ptr<std::atomic<bool>> audioCancel_;
    Ref<AudioSource> audioSource_;
    std::shared_ptr<AudioClip> audioClip_;
    std::unique_ptr<Engine::RealOperation> opening_;
    std::shared_ptr<Texture2D> frameTexture_;
    std::string error_;
    bool preparing_ = false, prepared_ = false, playing_ = false, started_ = false, playWhenPrepared_ = false;
    bool atEnd_ = false, errorReported_ = false;
    int width_ = 0, height_ = 0;
    double frameRate_ = 0, length_ = 0, time_ = 0, nextDue_ = 0;
    uint64_t frameCount_ = 0;
    bool hasAudio_ = false;
    int64_t frameIndex_ = -1;
};

}  // namespace vorn
