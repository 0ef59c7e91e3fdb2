#pragma once
// Rendering for `vorn-host run`: the device chosen by --render and --window,
// the window's event pump and the --screenshot file.
#include <memory>
#include <string>

#include "host/host.h"

namespace vorn {
class Window;
}

namespace vorn::host {

class RenderHost {
public:
    ~RenderHost();
    // Installs the device the options ask for. False, after the message
    // "rendering unavailable: …; run with --render none", when it cannot start.
    bool Start(const Options& o, Engine& e);
    // Once per frame: the window's events; false once the window was closed.
    bool Pump(Engine& e);
    bool windowed() const { return window_ != nullptr; }
    Window* window() const { return window_.get(); }
    // Draws the last frame and writes the screenshot, if one was asked for.
    bool Finish(Engine& e);

private:
    std::shared_ptr<Window> window_;
    std::string screenshot_;
};

// The mode and size options, checked: false (with a usage message) for bad values.
bool ParseRenderOptions(const Options& o, std::string& mode, int& width, int& height);

}  // namespace vorn::host
