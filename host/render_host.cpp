#include "host/render_host.h"

#include <cstdio>
#include <cstdlib>

#include "platform/window/sdl_window.h"
#include "vorn/audio/sound_output.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/gfx/render_device.h"

namespace vorn::host {

bool ParseRenderOptions(const Options& o, std::string& mode, int& width, int& height) {
    mode = "auto";
    if (const std::string* m = Extra(o, "render")) mode = *m;
    if (mode != "none" && mode != "auto" && mode != "always") {
        UsageError("--render takes none, auto or always, not '" + mode + "'");
        return false;
    }
    if (mode == "none" && o.window) {
        UsageError("--window needs rendering (not --render none)");
        return false;
    }
    if (const std::string* size = Extra(o, "window-size")) {
        char* end = nullptr;
        long w = std::strtol(size->c_str(), &end, 10);
        long h = end && *end == 'x' ? std::strtol(end + 1, &end, 10) : 0;
        if (!end || *end || w <= 0 || h <= 0 || w > 16384 || h > 16384) {
            UsageError("--window takes WIDTHxHEIGHT, not '" + *size + "'");
            return false;
        }
        width = static_cast<int>(w);
        height = static_cast<int>(h);
    }
    return true;
}

RenderHost::~RenderHost() {
    // The window's device stays with the engine until the session ends; SDL's
    // own state is released when the process exits.
}

bool RenderHost::Start(const Options& o, Engine& e) {
    std::string mode;
    int w = o.window ? 540 : e.app().screenWidth, h = o.window ? 960 : e.app().screenHeight;
    if (!ParseRenderOptions(o, mode, w, h)) return false;
    screenshot_ = o.screenshot;
    RenderDeviceOptions dopts;
    dopts.width = w;
    dopts.height = h;
    if (mode == "none") {
        InstallRenderDevice(e, CreateRenderDevice("null", dopts));
        return true;
    }
    if (o.window) {
        std::string error;
        window_ = Window::Open(w, h, "vorn", &error);
        if (!window_) {
            std::fprintf(stderr, "rendering unavailable: %s; run with --render none\n", error.c_str());
            return false;
        }
        InstallRenderDevice(e, window_->device());
        // A window plays the sound too; without an output device it stays silent.
        std::string audioError;
        if (!SoundOutput::Install(e, &audioError)) Log::Info("vorn-host: silent (" + audioError + ")");
        return true;
    }
    // auto: draw only when something will look at the frames.
    if (mode == "auto" && screenshot_.empty() && !Extra(o, "script")) return true;
    std::string error;
    auto dev = CreateRenderDevice("headless", dopts, &error);
    if (!dev) {
        std::fprintf(stderr, "rendering unavailable: %s; run with --render none\n", error.c_str());
        return false;
    }
    // A screenshot needs only the last frame: auto draws that one alone. A script
    // feeds the pointer into canvases that are laid out as they are drawn, so
    // with one every frame is drawn.
    InstallRenderDevice(e, dev, mode == "always" || Extra(o, "script"));
    return true;
}

bool RenderHost::Pump(Engine& e) { return !window_ || window_->PumpEvents(e); }

bool RenderHost::Finish(Engine& e) {
    if (screenshot_.empty()) return true;
    RenderDevice* dev = InstalledRenderDevice(e);
    std::vector<uint8_t> png;
    if (dev && !dev->isNull()) {
        RenderFrame(e, false);
        auto shot = CaptureScreen(e);
        png = shot ? EncodeToPNG(*shot) : std::vector<uint8_t>{};
    } else {
        // --render none: a transparent frame of the screen's size.
        auto blank = Texture2D::Create(e.app().screenWidth, e.app().screenHeight);
        png = EncodeToPNG(*blank);
    }
    std::string error;
    if (png.empty() || !fs::WriteAtomic(screenshot_, png.data(), png.size(), &error)) {
        Failure("cannot write the screenshot '" + screenshot_ + "': " + (png.empty() ? "PNG encoding failed" : error));
        return false;
    }
    Log::Info("vorn-host: screenshot written to " + screenshot_);
    return true;
}

}  // namespace vorn::host
