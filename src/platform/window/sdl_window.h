#pragma once
// The desktop window: SDL2 with an OpenGL ES 3 context, drawn by the same GL
// ES device as the headless frame (hardware-accelerated where a GPU exists).
//
// Does: a resizable window whose drawable size is the screen size; buffer
// swaps synchronised to the display; mouse and touch input handed to the UI
// event system as pointer events (down, move, up, wheel scroll); Escape as
// the back key; closing the window.
// Does not: text input, several windows, full-screen switching.
#include <memory>
#include <string>

#include "vorn/gfx/render_device.h"

namespace vorn {

class Engine;

class Window {
public:
    // Null with the reason (SDL's error text) when no window can be opened.
    static std::shared_ptr<Window> Open(int width, int height, const std::string& title, std::string* error);
    virtual ~Window() = default;
    // The window's render device.
    virtual std::shared_ptr<RenderDevice> device() const = 0;
    // Hands the window's pending events to the engine; false once the window was closed.
    virtual bool PumpEvents(Engine& engine) = 0;
    virtual bool closed() const = 0;
};

}  // namespace vorn
