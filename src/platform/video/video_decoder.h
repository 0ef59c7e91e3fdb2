#pragma once
// The FFmpeg side of the video player (private to src/platform/video/).
//
// One decoder per player: a worker thread that opens the file (demuxer and
// video decoder), then demuxes, decodes and converts frames to RGBA (bottom
// row first, as textures store them) into a small bounded queue that the main
// thread drains at the video's frame rate. Rewinding (loop, replay) is a
// request the worker serves between frames.
//
// Implemented: every container and video codec of the system's FFmpeg
// libraries, frame timestamps (best effort) with the frame rate as fallback,
// rewind to the start. Not implemented: seeking to other times, the sound
// track (the decoder skips its packets; see docs/promotion.md for the seam).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorn::video {

struct DecodedFrame {
    double pts = 0;             // seconds from the start of the video
    std::vector<uint8_t> rgba;  // width * height * 4, bottom row first
};

struct VideoInfo {
    int width = 0, height = 0;
    double frameRate = 0;  // frames per second
    double duration = 0;   // seconds (0 when the file does not say)
    uint64_t frameCount = 0;
    bool hasAudio = false;
};

class VideoDecoder {
public:
    // Frames decoded ahead of the main thread.
    static constexpr size_t kQueueDepth = 4;

    VideoDecoder();
    ~VideoDecoder();  // stops and joins the worker
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Starts the worker on `path`; `onOpened(ok)` runs on the worker once the
    // file is open and its first frame is queued, or failed (reason in error()).
    void Start(std::string path, std::function<void(bool)> onOpened);

    // Main thread. The frame at the head of the queue, or null when none is decoded yet.
    const DecodedFrame* Peek();
    void Pop();
    // Waits up to `seconds` of real time for a frame; false at the end, on a failure or at the time-out.
    bool WaitForFrame(double seconds);
    // The head frame's pixels taken out of the queue (the buffer is moved).
    DecodedFrame Take();
    // Gives a frame buffer back for the next frames (no allocation per frame).
    void Recycle(std::vector<uint8_t>&& buffer);
    // True once the worker has queued the last frame of the file (and after an error).
    bool reachedEnd();
    // Drops the queue and asks the worker to start again from the first frame.
    void Rewind();

    // Valid after onOpened(true).
    const VideoInfo& info() const { return info_; }
    std::string error();

private:
    struct Impl;
    void Run(std::string path, std::function<void(bool)> onOpened);

    std::unique_ptr<Impl> impl_;
    VideoInfo info_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<DecodedFrame> queue_;
    std::vector<std::vector<uint8_t>> spare_;  // recycled frame buffers
    bool quit_ = false, end_ = false, rewind_ = false;
    uint64_t generation_ = 0;  // bumped by Rewind: frames of an older pass are dropped
    std::string error_;
    std::thread worker_;
};

}  // namespace vorn::video
