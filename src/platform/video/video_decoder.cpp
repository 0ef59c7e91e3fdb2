// FFmpeg demuxing, decoding and RGBA conversion on the player's worker thread.
#include "platform/video/video_decoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/video/ffmpeg_api.h"

namespace vorn::video {

// The FFmpeg state of one video. Just the worker thread uses it, so it needs no lock. ff has to
// stay the first member, because the initialisers of pkt and frame call through it.
struct VideoDecoder::Impl {
    const FFmpegApi& ff;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* pkt = ff.av_packet_alloc();
    AVFrame* frame = ff.av_frame_alloc();
    int stream = -1;
    AVRational timeBase{1, 1};
    int64_t startPts = 0;
    double frameRate = 30;
    // Seconds of the last frame given out; -1 means none yet.
    double lastPts = -1;
    bool inputDone = false;  // the demuxer is at its end and the decoder was told so

    explicit Impl(const FFmpegApi& api) : ff(api) {}

    ~Impl() {
        ff.sws_freeContext(sws);
        ff.av_frame_free(&frame);
        ff.av_packet_free(&pkt);
        ff.avcodec_free_context(&dec);
        ff.avformat_close_input(&fmt);
    }

    std::string AvError(int code) const {
        char buf[AV_ERROR_MAX_STRING_SIZE] = {};
        ff.av_strerror(code, buf, sizeof buf);
        return buf;
    }

    // Fills info from the best video stream. On failure, what was already opened stays for the
    // destructor to free.
    bool Open(const std::string& path, VideoInfo& info, std::string& error) {
        int rc = ff.avformat_open_input(&fmt, path.c_str(), nullptr, nullptr);
        if (rc < 0) {
            error = "cannot open " + path + ": " + AvError(rc);
            return false;
        }
        if ((rc = ff.avformat_find_stream_info(fmt, nullptr)) < 0) {
            error = "cannot read the streams of " + path + ": " + AvError(rc);
            return false;
        }
        const AVCodec* codec = nullptr;
        stream = ff.av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (stream < 0 || !codec) {
            error = path + " has no video stream that can be decoded: " +
                    AvError(stream < 0 ? stream : AVERROR_DECODER_NOT_FOUND);
            return false;
        }
        info.hasAudio = ff.av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
        AVStream* st = fmt->streams[stream];
        dec = ff.avcodec_alloc_context3(codec);
        if (dec) {
            // A few decoder threads of FFmpeg's own behind the player's worker: enough for
            // 720p in real time on small devices, without taking every core from the game.
            dec->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
            dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        }
        if (!dec || (rc = ff.avcodec_parameters_to_context(dec, st->codecpar)) < 0 ||
            (rc = ff.avcodec_open2(dec, codec, nullptr)) < 0) {
            error = "cannot open the " + std::string(codec->name) + " decoder for " + path + ": " + AvError(rc);
            return false;
        }
        if (dec->width <= 0 || dec->height <= 0 || dec->width > 8192 || dec->height > 8192) {
            error = path + ": unusable picture size " + std::to_string(dec->width) + "x" + std::to_string(dec->height);
            return false;
        }
        timeBase = st->time_base;
        startPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        AVRational fr = ff.av_guess_frame_rate(fmt, st, nullptr);
        if (fr.num > 0 && fr.den > 0) frameRate = av_q2d(fr);
        info.width = dec->width;
        info.height = dec->height;
        info.frameRate = frameRate;
        // The container's duration, in AV_TIME_BASE units, comes first: 5000000 is 5 seconds. The
        // stream's own, in its time base, is the fallback.
        if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
            info.duration = fmt->duration / double(AV_TIME_BASE);
        else if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            info.duration = st->duration * av_q2d(timeBase);
        // Without a stored count it is estimated: 10 seconds at 29.97 frames per second gives 300.
        info.frameCount =
            st->nb_frames > 0 ? uint64_t(st->nb_frames) : uint64_t(std::llround(info.duration * frameRate));
        return true;
    }

    // The next decoded frame; false at the end of the video (error empty) or on a failure.
    bool Next(DecodedFrame& out, std::string& error) {
        // Asks the decoder first and reads a packet only on EAGAIN, as one packet may yield no
        // frame or several. The error string must come in empty, because a filled one at the end
        // of the file would be taken for a failure.
        for (;;) {
            int rc = ff.avcodec_receive_frame(dec, frame);
            if (rc == 0) return Convert(out, error);
            if (rc == AVERROR_EOF) return false;
            if (rc != AVERROR(EAGAIN)) {
                error = "decoding failed: " + AvError(rc);
                return false;
            }
            if (inputDone) return false;
            rc = ff.av_read_frame(fmt, pkt);
            if (rc < 0) {
                if (rc != AVERROR_EOF) error = "reading failed: " + AvError(rc);
                inputDone = true;
                ff.avcodec_send_packet(dec, nullptr);  // drain the frames the decoder holds
                if (!error.empty()) return false;
                continue;
            }
            if (pkt->stream_index == stream) {
                rc = ff.avcodec_send_packet(dec, pkt);
                // A damaged packet costs its frame, not the video.
                (void)rc;
            }
            // Releases the packet's data before the next read fills the same packet again.
            ff.av_packet_unref(pkt);
        }
    }

    bool Convert(DecodedFrame& out, std::string& error) {
        const int w = dec->width, h = dec->height;
        // The context is reused while sizes and format stay the same, and replaced when a frame
        // differs.
        sws = ff.sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), w, h,
                                      AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws) {
            error = "no conversion from pixel format " + std::to_string(frame->format) + " to RGBA";
            ff.av_frame_unref(frame);
            return false;
        }
        out.rgba.resize(size_t(w) * size_t(h) * 4);
        // Written bottom row first: the last row's address with a negative stride.
        uint8_t* dst[4] = {out.rgba.data() + size_t(h - 1) * size_t(w) * 4, nullptr, nullptr, nullptr};
        // In a picture 4 wide and 3 high, the top row goes to byte 32, the next to 16 and the last
        // to 0.
        int dstStride[4] = {-w * 4, 0, 0, 0};
        ff.sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
        int64_t ts = frame->best_effort_timestamp;
        // Seconds since the stream's start: timestamp 4500 with start 900 in units of 1/90000
        // gives 0.04. A frame without a timestamp is placed one frame interval after the last.
        double pts = ts != AV_NOPTS_VALUE ? (ts - startPts) * av_q2d(timeBase) : lastPts + 1.0 / frameRate;
        // Keeps times strictly rising: after 1.0 at 25 frames per second, a repeated or earlier
        // time becomes 1.04.
        if (lastPts >= 0 && pts <= lastPts) pts = lastPts + 1.0 / frameRate;
        if (pts < 0) pts = 0;
        out.pts = lastPts = pts;
        ff.av_frame_unref(frame);
        return true;
    }

    bool Rewind(std::string& error) {
        int rc = ff.av_seek_frame(fmt, stream, startPts, AVSEEK_FLAG_BACKWARD);
        if (rc < 0) {
            error = "cannot return to the start: " + AvError(rc);
            return false;
        }
        // Drops frames from the old position and ends the drained state, without which the decoder
        // would take no more packets after the end of the video.
        ff.avcodec_flush_buffers(dec);
        inputDone = false;
        // Otherwise the first frames would count as going backwards and be timed after the old
        // end.
        lastPts = -1;
        return true;
    }
};

VideoDecoder::VideoDecoder() = default;

// Setting the flag under the mutex means the worker cannot miss it between testing its condition
// and going to sleep. The join waits for a frame being decoded, as the worker uses this object's
// members.
VideoDecoder::~VideoDecoder() {
    {
        std::lock_guard<std::mutex> l(mu_);
        quit_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
}

// To be called once per decoder: assigning over a thread that is still joinable terminates the
// process.
void VideoDecoder::Start(std::string path, std::function<void(bool)> onOpened) {
    worker_ = std::thread([this, path = std::move(path), onOpened = std::move(onOpened)]() mutable {
        Run(std::move(path), std::move(onOpened));
    });
}

// The worker's whole life. It opens the file and decodes one frame before reporting, so success
// means a picture is already queued. After that it keeps the queue filled, doing the slow FFmpeg
// work outside the lock.
void VideoDecoder::Run(std::string path, std::function<void(bool)> onOpened) {
    std::string err;
    DecodedFrame first;
    bool ok = false;
    if (const FFmpegApi* ff = FFmpeg(&err)) {
        impl_ = std::make_unique<Impl>(*ff);
        ok = impl_->Open(path, info_, err);
    } else {
        err = "cannot open " + path + ": " + err;
    }
    if (ok && !impl_->Next(first, err)) {
        if (err.empty())
            err = "no frame could be decoded from " + path;
        else
            err = path + ": " + err;
        ok = false;
    }
    {
        std::lock_guard<std::mutex> l(mu_);
        if (!ok) {
            error_ = err;
            end_ = true;
        } else {
            queue_.push_back(std::move(first));
        }
    }
    // Called on the worker thread with the mutex released, so the callback can use the methods
    // that lock it.
    onOpened(ok);
    if (!ok) return;

    for (;;) {
        std::unique_lock<std::mutex> l(mu_);
        // After the end of the video, just a rewind or quitting wakes the worker; before it, free
        // room in the queue does too.
        cv_.wait(l, [&] { return quit_ || rewind_ || (!end_ && queue_.size() < kQueueDepth); });
        if (quit_) return;
        if (rewind_) {
            rewind_ = false;
            // Seeking runs unlocked so readers are not held up. A further rewind asked for
            // meanwhile sets the flag again and is served in the next round.
            l.unlock();
            std::string rerr;
            bool rok = impl_->Rewind(rerr);
            l.lock();
            if (!rok) {
                error_ = rerr;
                end_ = true;
            }
            continue;
        }
        // Noted before the lock is released: if Rewind() raises the number during decoding, the
        // frame or the end just found belongs to the old position and is dropped.
        const uint64_t gen = generation_;
        DecodedFrame f;
        if (!spare_.empty()) {
            // Takes over a recycled buffer, so Convert's resize need not allocate when the
            // capacity suffices.
            f.rgba = std::move(spare_.back());
            spare_.pop_back();
        }
        l.unlock();
        std::string ferr;
        bool got = impl_->Next(f, ferr);
        l.lock();
        if (gen != generation_) continue;  // a rewind came while this frame was decoded
        if (!got) {
            end_ = true;
            if (!ferr.empty()) error_ = ferr;
            l.unlock();
            // Wakes WaitForFrame, which would otherwise sleep out its time for a frame that is not
            // coming.
            cv_.notify_all();
            continue;
        }
        queue_.push_back(std::move(f));
        l.unlock();
        cv_.notify_all();
    }
}

// The pointer holds until Pop, Take or Rewind removes the front frame; the worker itself only
// appends.
const DecodedFrame* VideoDecoder::Peek() {
    std::lock_guard<std::mutex> l(mu_);
    return queue_.empty() ? nullptr : &queue_.front();
}

void VideoDecoder::Pop() {
    {
        std::lock_guard<std::mutex> l(mu_);
        if (!queue_.empty()) queue_.pop_front();
    }
    // The free place lets the worker decode the next frame.
    cv_.notify_all();
}

// Moves the front frame out to the caller, or returns a default one when nothing is queued.
// Handing its pixels back through Recycle saves a later allocation.
DecodedFrame VideoDecoder::Take() {
    DecodedFrame f;
    {
        std::lock_guard<std::mutex> l(mu_);
        if (queue_.empty()) return f;
        f = std::move(queue_.front());
        queue_.pop_front();
    }
    cv_.notify_all();
    return f;
}

void VideoDecoder::Recycle(std::vector<uint8_t>&& buffer) {
    std::lock_guard<std::mutex> l(mu_);
    // Beyond kQueueDepth spares, the buffer is not moved from and stays with the caller.
    if (spare_.size() < kQueueDepth) spare_.push_back(std::move(buffer));
}

// True if a frame is queued, which can still be so after the end was reached. The end and quitting
// cut the wait short.
bool VideoDecoder::WaitForFrame(double seconds) {
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait_for(l, std::chrono::duration<double>(seconds), [&] { return !queue_.empty() || end_ || quit_; });
    return !queue_.empty();
}

bool VideoDecoder::reachedEnd() {
    std::lock_guard<std::mutex> l(mu_);
    // Means that decoding has ended; frames may still be queued, so playback is over only once the
    // queue is empty as well.
    return end_;
}

// Empties the queue at once and leaves the seek to the worker. Clearing end_ makes WaitForFrame
// wait for the new first frame, and the raised generation discards a frame still being decoded.
void VideoDecoder::Rewind() {
    {
        std::lock_guard<std::mutex> l(mu_);
        queue_.clear();
        end_ = false;
        rewind_ = true;
        ++generation_;
    }
    cv_.notify_all();
}

std::string VideoDecoder::error() {
    std::lock_guard<std::mutex> l(mu_);
    // A copy made under the lock, as the worker may write the text at any time.
    return error_;
}

}  // namespace vorn::video
