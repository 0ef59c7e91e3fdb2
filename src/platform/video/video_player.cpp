#include "vorn/video/video_player.h"

#include <cmath>

#include "platform/video/audio_track.h"
#include "platform/video/video_decoder.h"
#include "vorn/core/log.h"
#include "vorn/gfx/graphics.h"
#include "vorn/gfx/render_device.h"

namespace vorn {
namespace {
// Longest real wait for a due frame on the virtual clock (then the video time waits instead).
constexpr double kDecoderWaitSeconds = 5.0;
}  // namespace

VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() { StopAudioWorker(); }

void VideoPlayer::StopAudioWorker() {
    if (audioCancel_) audioCancel_->store(true);
    if (audioWorker_.joinable()) audioWorker_.join();
}

void VideoPlayer::OnEnable() {
    if (playOnAwake) Play();
}

void VideoPlayer::OnDestroy() {
    StopAudioWorker();
    decoder_.reset();  // stops and joins the worker
    opening_.reset();
}

void VideoPlayer::Prepare() {
    if (preparing_ || prepared_) return;
    std::string path = url.rfind("file://", 0) == 0 ? url.substr(7) : url;
    path_ = path;
    preparing_ = true;
    error_.clear();
    errorReported_ = false;
    opening_ = engine().BeginRealOperation();  // the open is real work: the virtual clock follows it
    decoder_ = std::make_unique<video::VideoDecoder>();
    Engine* engine = &this->engine();
    Ref<VideoPlayer> self(this);
    decoder_->Start(std::move(path), [engine, self](bool ok) {
        engine->Post([self, ok] {
            if (VideoPlayer* p = self.get()) p->Opened(ok);
        });
    });
}

void VideoPlayer::Opened(bool ok) {
    preparing_ = false;
    opening_.reset();
    if (!ok) {
        error_ = decoder_->error();
        decoder_.reset();
        playWhenPrepared_ = false;
        Log::Warning("VideoPlayer: " + error_);
        errorReported_ = true;
        errorReceived.Invoke(this, error_);
        return;
    }
    const video::VideoInfo& info = decoder_->info();
    width_ = info.width;
    height_ = info.height;
    frameRate_ = info.frameRate;
    length_ = info.duration;
    frameCount_ = info.frameCount;
    hasAudio_ = info.hasAudio;
    frameTexture_ = Texture2D::Create(width_, height_);
    frameTexture_->name = "VideoFrame";
    prepared_ = true;
    if (hasAudio_ && playAudioTrack) StartAudioTrack(path_);
    prepareCompleted.Invoke(this);
    if (playWhenPrepared_ && prepared_) {
        playWhenPrepared_ = false;
        Play();
    }
}

void VideoPlayer::Play() {
    if (!prepared_) {
        playWhenPrepared_ = true;
        Prepare();
        return;
    }
    if (atEnd_) Restart();
    playing_ = true;
    started_ = true;
}

void VideoPlayer::Pause() {
    playing_ = false;
    SyncAudio();
}

void VideoPlayer::Stop() {
    playWhenPrepared_ = false;
    playing_ = false;
    started_ = false;
    if (prepared_) Restart();
    SyncAudio();
}

void VideoPlayer::Restart() {
    decoder_->Rewind();
    atEnd_ = false;
    time_ = 0;
    nextDue_ = 0;
    frameIndex_ = -1;
}

void VideoPlayer::Update() {
    Advance();
    SyncAudio();
}

void VideoPlayer::Advance() {
    if (!prepared_ || !playing_ || !decoder_) return;
    const double frameDur = frameRate_ > 0 ? 1.0 / frameRate_ : 1.0 / 30;
    const double target = time_ + engine().deltaTime();
    // Every decoded frame whose time has come; only the newest is shown.
    video::DecodedFrame due;
    bool haveDue = false;
    // On the virtual clock a frame that is due but still being decoded is waited
    // for, so game time and video time stay in step whatever the machine's speed.
    const bool waitForDecoder = engine().clock() == ClockMode::Virtual;
    for (;;) {
        const video::DecodedFrame* f = decoder_->Peek();
        if (!f) {
            const double dueAt = haveDue ? due.pts + frameDur : nextDue_;
            if (waitForDecoder && target + 1e-9 >= dueAt && decoder_->WaitForFrame(kDecoderWaitSeconds)) continue;
            break;
        }
        if (f->pts > target + 1e-9) break;
        if (haveDue) decoder_->Recycle(std::move(due.rgba));  // a frame passed over
        due = decoder_->Take();
        haveDue = true;
    }
    if (haveDue) {
        nextDue_ = due.pts + frameDur;
        frameIndex_ = std::llround(due.pts * frameRate_);
        if (frameTexture_->SwapPixels32(due.rgba)) decoder_->Recycle(std::move(due.rgba));
        CopyToTarget();
    }
    if (decoder_->Peek()) {
        time_ = target;
        return;
    }
    if (!decoder_->reachedEnd()) {
        time_ = std::min(target, nextDue_);  // the next frame is late: the video time waits for it
        return;
    }
    time_ = std::min(target, nextDue_);
    if (target >= nextDue_) ReachedEnd();
}

void VideoPlayer::ReachedEnd() {
    std::string err = decoder_->error();
    if (!err.empty() && !errorReported_) {
        errorReported_ = true;
        error_ = err;
        Log::Warning("VideoPlayer: " + url + ": " + err);
        errorReceived.Invoke(this, err);
    }
    if (isLooping) {
        Restart();
    } else {
        playing_ = false;
        atEnd_ = true;
    }
    loopPointReached.Invoke(this);
}

// The sound track decodes on a worker of its own; the clip reaches the main thread when done.
void VideoPlayer::StartAudioTrack(const std::string& path) {
    StopAudioWorker();
    audioCancel_ = std::make_shared<std::atomic<bool>>(false);
    Engine* engine = &this->engine();
    Ref<VideoPlayer> self(this);
    // A real operation while it runs, so the virtual clock waits for it as for any worker.
    std::shared_ptr<Engine::RealOperation> op = engine->BeginRealOperation();
    audioWorker_ = std::thread([engine, self, path, cancel = audioCancel_, op] {
        std::string error;
        std::shared_ptr<AudioClip> clip = video::DecodeAudioTrack(path, *cancel, &error);
        if (cancel->load()) return;
        engine->Post([self, clip, error, op] {
            if (VideoPlayer* p = self.get()) p->AudioReady(clip, error);
        });
    });
}

void VideoPlayer::AudioReady(std::shared_ptr<AudioClip> clip, const std::string& error) {
    if (!clip) {
        Log::Warning("VideoPlayer: the sound track is not played: " + error);
        return;
    }
    clip->name = "VideoSound";
    audioClip_ = clip;
    AudioSource* source = gameObject()->GetComponent<AudioSource>();
    if (!source) {
        source = gameObject()->AddComponent<AudioSource>();
        source->set_playOnAwake(false);
    }
    source->set_loop(false);
    source->set_clip(clip);
    audioSource_ = source;
    SyncAudio();
}

// The sound follows the video: playing while it plays, at its time (within 80 ms).
void VideoPlayer::SyncAudio() {
    AudioSource* a = audioSource_.get();
    if (!a || !audioClip_) return;
    if (!playing_) {
        if (a->isPlaying()) a->Pause();
        return;
    }
    if (time_ >= audioClip_->length) return;
    if (!a->isPlaying()) {
        a->Play();
        a->set_time(time_);
    } else if (std::abs(a->time() - time_) > 0.08) {
        a->set_time(time_);
    }
}

void VideoPlayer::CopyToTarget() {
    if (!targetTexture || targetTexture->width() <= 0 || targetTexture->height() <= 0) return;
    if (!InstalledRenderDevice(engine())) return;
    Graphics::Blit(frameTexture_.get(), targetTexture.get());
}

}  // namespace vorn
