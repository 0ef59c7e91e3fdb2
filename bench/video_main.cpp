// vorn-bench-video CLIP [--render null|headless]: the video player on one clip.
//
//   decode    frames per second of the whole pipeline (demux and decode on the
//             player's worker, RGBA conversion, the frame into the target render
//             texture on the main thread): the virtual clock steps one video
//             frame per engine frame and waits for each frame.
//   playback  the main thread's cost per engine frame while the clip plays at
//             60 frames per second on the real clock (time inside Engine::Step;
//             the pacing sleep is not counted): mean, 95th percentile and the
//             maximum, over every frame and over the frames that showed a new picture;
//             in wall time and in the main thread's own CPU time.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vorn/core/log.h"
#include "vorn/gfx/render_device.h"
#include "vorn/video/video_player.h"

using namespace vorn;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of the calling thread, ms (wall time on a loaded machine counts other threads' turns).
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Setup {
    std::string clip, render = "headless";
};

VideoPlayer* MakePlayer(Engine& e, const Setup& s) {
    if (s.render != "null") {
        std::string err;
        auto dev = CreateRenderDevice(s.render, {1280, 720}, &err);
        if (!dev) {
            std::fprintf(stderr, "vorn-bench-video: render device %s: %s\n", s.render.c_str(), err.c_str());
            std::exit(1);
        }
        InstallRenderDevice(e, dev);
    }
    auto* vp = e.CreateObject("video")->AddComponent<VideoPlayer>();
    vp->url = s.clip;
    vp->errorReceived.Add([](VideoPlayer*, const std::string& why) {
        std::fprintf(stderr, "vorn-bench-video: %s\n", why.c_str());
        std::exit(1);
    });
    vp->Prepare();
    e.RunUntil([&] { return vp->isPrepared(); }, 1e9);
    vp->targetTexture = RenderTexture::Create(vp->width(), vp->height());
    return vp;
}

void Decode(const Setup& s) {
    Engine probe;
    double fps;
    {
        VideoPlayer* vp = MakePlayer(probe, s);
        fps = vp->frameRate();
    }
    EngineOptions o;
    o.frameStep = 1.0 / fps;  // one video frame per engine frame
    Engine e(o);
    VideoPlayer* vp = MakePlayer(e, s);
    bool ended = false;
    vp->loopPointReached.Add([&](VideoPlayer*) { ended = true; });
    auto t0 = Clock::now();
    vp->Play();
    while (!ended) e.Step();
    double secs = Ms(Clock::now() - t0) / 1000;
    int64_t frames = vp->frame() + 1;
    std::printf("decode    %dx%d, %lld frames in %.3f s: %.1f frames/s (render %s)\n", vp->width(), vp->height(),
                static_cast<long long>(frames), secs, frames / secs, s.render.c_str());
}

void Playback(const Setup& s, double seconds) {
    EngineOptions o;
    o.clock = ClockMode::Real;
    Engine e(o);
    VideoPlayer* vp = MakePlayer(e, s);
    vp->isLooping = true;
    vp->Play();
    std::vector<double> all, withPicture, cpuAll, cpuWithPicture;
    const auto frame = std::chrono::duration<double>(1.0 / 60);
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    int64_t last = vp->frame();
    while (Clock::now() < end) {
        auto t0 = Clock::now();
        double c0 = ThreadCpuMs();
        e.Step();
        double cpu = ThreadCpuMs() - c0;
        double ms = Ms(Clock::now() - t0);
        all.push_back(ms);
        cpuAll.push_back(cpu);
        if (vp->frame() != last) {
            withPicture.push_back(ms);
            cpuWithPicture.push_back(cpu);
        }
        last = vp->frame();
        auto spent = Clock::now() - t0;
        if (spent < frame) std::this_thread::sleep_for(frame - spent);
    }
    auto report = [](const char* what, std::vector<double> v) {
        if (v.empty()) return;
        std::sort(v.begin(), v.end());
        double sum = 0;
        for (double x : v) sum += x;
        std::printf("playback  %-22s %6zu frames: mean %.3f ms, p95 %.3f ms, max %.3f ms\n", what, v.size(),
                    sum / v.size(), v[v.size() * 95 / 100], v.back());
    };
    std::printf("playback  %.0f s at 60 frames/s on the real clock, render %s\n", seconds, s.render.c_str());
    report("every frame (wall)", all);
    report("with a picture (wall)", withPicture);
    report("every frame (cpu)", cpuAll);
    report("with a picture (cpu)", cpuWithPicture);
}

}  // namespace

int main(int argc, char** argv) {
    Setup s;
    double seconds = 10;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::printf("usage: vorn-bench-video CLIP [--render null|headless] [--seconds N]\n");
            return 0;
        }
        if (a == "--render" && i + 1 < argc)
            s.render = argv[++i];
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a[0] == '-') {
            std::fprintf(stderr, "vorn-bench-video: unknown option %s\n", a.c_str());
            return 2;
        } else
            s.clip = a;
    }
    if (s.clip.empty()) {
        std::fprintf(stderr,
                     "vorn-bench-video: no clip given (usage: vorn-bench-video CLIP [--render null|headless])\n");
        return 2;
    }
    Log::SetConsoleEnabled(false);
    Decode(s);
    Playback(s, seconds);
    return 0;
}
