#pragma once
// The desktop window: SDL2 with an OpenGL ES 3 context, drawn by the same GL
// ES device as the headless frame (hardware-accelerated where a GPU exists).
//
// Does: a resizable window whose drawable size is the screen size; buffer
// swaps synchronised to the display; mouse and touch input handed to the UI
// event system as pointer events (down, move, up, wheel scroll); Escape as
// the back key; closing the window; pointer input synthesized through the
// window system (X11's XTEST) for scripted play.
// Does not: text input, several windows, full-screen switching.
#include <memory>
#include <string>

#include "vorn/core/math.h"
#include "vorn/gfx/render_device.h"

namespace vorn {

class Engine;

enum class PointerAction { Down, Move, Up };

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

    // Pointer input made by the window system, as a mouse's would arrive: the X
    // server moves its pointer and presses its button over the window, and the
    // events come back through the window's event queue. False with the reason
    // when the window system cannot (not X11, no libXtst, no XTEST extension).
    virtual bool StartSyntheticPointer(std::string* error) = 0;
    // Queues one action at a screen point (pixels from the bottom left).
    virtual void SyntheticPointer(PointerAction action, Vector2 screenPoint) = 0;
    // Sends what is queued and hands the window's events to the engine until
    // all of it has come back (at once when nothing is queued); false with the
    // reason when it has not come back within `timeoutSeconds` of real time.
    virtual bool DeliverSyntheticPointer(Engine& engine, double timeoutSeconds, std::string* error) = 0;
};

}  // namespace vorn
