/*
 * Opens an SDL2 window with an OpenGL ES 3 context, passes its input to the engine, and can send
 * itself pointer input by way of the X server. The window and context go to the device, which owns
 * them from then on; SdlWindow keeps a borrowed window pointer beside its share of the device.
 * Events taken from SDL go through Handle, which turns positions into bottom-left drawable pixels.
 * Synthetic input has an order: start the pointer, queue actions with SyntheticPointer, then call
 * DeliverSyntheticPointer, which handles events until a marker comes back.
 */
#include "platform/window/sdl_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/gfx/gles_device.h"
#include "platform/window/sdl_api.h"
#include "platform/window/x11_pointer.h"
#include "vorn/core/engine.h"
#include "vorn/ui/event_system.h"
#include "vorn/ui/input.h"

namespace vorn {
namespace {

// The SDL video subsystem, started once for the process and kept.
bool StartVideo(const SdlApi& sdl, std::string* error) {
    // With video already running, the hints below are left alone too.
    if (sdl.SDL_WasInit(SDL_INIT_VIDEO)) return true;
    sdl.SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches arrive once, as touches
    sdl.SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Keeps SDL from asking an X11 window manager to suspend compositing for the window.
    sdl.SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = sdl.SDL_GetError();
        return false;
    }
    return true;
}

// Owns the SDL window and its GL context: both live as long as the device that draws on them.
class SdlContext : public GlContext {
public:
    SdlContext(const SdlApi& api, SDL_Window* w, SDL_GLContext c) : sdl(api), window_(w), context_(c) {}
    // The context goes first, while the window it was made for still exists.
    ~SdlContext() override {
        if (context_) sdl.SDL_GL_DeleteContext(context_);
        if (window_) sdl.SDL_DestroyWindow(window_);
    }
    // Skips the switch when this context is already current on the calling thread.
    bool MakeCurrent() override {
        if (sdl.SDL_GL_GetCurrentContext() == context_) return true;
        return sdl.SDL_GL_MakeCurrent(window_, context_) == 0;
    }
    void SwapBuffers() override { sdl.SDL_GL_SwapWindow(window_); }
    bool offscreenScreen() const override { return false; }
    void DrawableSize(int& w, int& h) const override { sdl.SDL_GL_GetDrawableSize(window_, &w, &h); }
    std::string description() const override { return "SDL2 window"; }

private:
    const SdlApi& sdl;
    SDL_Window* window_;
    SDL_GLContext context_;
};

class SdlWindow : public Window {
public:
    explicit SdlWindow(const SdlApi& api) : sdl(api) {}
    // The SDL window closes with the last holder of its device (the context owns it).
    ~SdlWindow() override = default;

    // On a failure the reason is in error and window_ is null, whichever step failed.
    bool Open(int w, int h, const std::string& title, std::string* error) {
        if (!StartVideo(sdl, error)) return false;
        // SDL reads these attributes while it creates the window and the context, so they are set
        // before both.
        sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        sdl.SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        sdl.SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        window_ = sdl.SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) {
            *error = std::string("cannot open a window: ") + sdl.SDL_GetError();
            return false;
        }
        SDL_GLContext ctx = sdl.SDL_GL_CreateContext(window_);
        if (!ctx) {
            *error = std::string("cannot create an OpenGL ES 3 context: ") + sdl.SDL_GetError();
            sdl.SDL_DestroyWindow(window_);
            window_ = nullptr;
            return false;
        }
        // The swap interval applies to the current context, hence this order.
        sdl.SDL_GL_MakeCurrent(window_, ctx);
        sdl.SDL_GL_SetSwapInterval(1);  // the display paces the frames
        // The device is sized in pixels, not window points: on a high-DPI display an 800x600
        // window can have a 1600x1200 drawable.
        int dw = w, dh = h;
        sdl.SDL_GL_GetDrawableSize(window_, &dw, &dh);
        // The context takes the window: a device that fails to start closes it.
        device_ = CreateGlesDevice(std::make_unique<SdlContext>(sdl, window_, ctx), dw, dh, error);
        // The window went down with its context, so the borrowed pointer must not outlive it.
        if (!device_) window_ = nullptr;
        return device_ != nullptr;
    }

    std::shared_ptr<RenderDevice> device() const override { return device_; }
    bool closed() const override { return closed_; }

    bool PumpEvents(Engine& e) override {
        // Empties SDL's queue without waiting. A close request does not cut the loop short: the
        // events behind it are still handled, then the result is false.
        SDL_Event ev;
        while (sdl.SDL_PollEvent(&ev)) Handle(e, ev);
        return !closed_;
    }

    // Started once and then reused; after a failed start pointer_ stays null, so the next call
    // tries again.
    bool StartSyntheticPointer(std::string* error) override {
        if (!pointer_) pointer_ = X11Pointer::Start(sdl, window_, error);
        return pointer_ != nullptr;
    }

    void SyntheticPointer(PointerAction action, Vector2 p) override {
        if (!pointer_) return;
        // Screen pixels to the window's own points, the inverse of ToScreen.
        int ww = 1, wh = 1, dw = 1, dh = 1;
        sdl.SDL_GetWindowSize(window_, &ww, &wh);
        sdl.SDL_GL_GetDrawableSize(window_, &dw, &dh);
        // With an 800x600 window and a 1600x1200 drawable, p = (400, 900) gives x = 400 * 800 /
        // 1600 = 200 and y = (1200 - 900) * 600 / 1200 = 150. The max keeps a drawable of size
        // zero from dividing by zero.
        const int x = static_cast<int>(std::lround(p.x * static_cast<float>(ww) / static_cast<float>(std::max(dw, 1))));
        const int y = static_cast<int>(
            std::lround((static_cast<float>(dh) - p.y) * static_cast<float>(wh) / static_cast<float>(std::max(dh, 1))));
        // A press or a lift happens where the pointer is: it goes there first.
        pointer_->Move(x, y);
        if (action != PointerAction::Move) pointer_->Button(action == PointerAction::Down);
        // Tells DeliverSyntheticPointer that there is input to wait for.
        queued_ = true;
    }

    bool DeliverSyntheticPointer(Engine& e, double timeoutSeconds, std::string* error) override {
        // Nothing was sent, so there is no marker to wait for: an ordinary pump, reported as
        // success.
        if (!pointer_ || !queued_) return PumpEvents(e), true;
        // Cleared before the wait, so after a time-out the next call does not wait again for the
        // same input.
        queued_ = false;
        // Sent behind the queued input; seeing it return is what ends the wait.
        const uint32_t mark = pointer_->SendMark();
        // One deadline for the whole loop: a stream of other events cannot extend it.
        const Uint64 deadline = sdl.SDL_GetTicks64() + static_cast<Uint64>(timeoutSeconds * 1000);
        bool back = false;
        SDL_Event ev;
        while (!back) {
            const Uint64 now = sdl.SDL_GetTicks64();
            // The deadline is compared first because both values are unsigned, and the subtraction
            // would wrap once it has passed.
            if (now >= deadline || !sdl.SDL_WaitEventTimeout(&ev, static_cast<int>(deadline - now))) break;
            back = pointer_->MarkOf(ev) == mark;
            // Whatever arrives during the wait is handled as usual, so a real click or a close
            // request is not lost.
            Handle(e, ev);
        }
        if (!back) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", timeoutSeconds);
            *error = std::string("the pointer input sent through XTEST did not come back from the X server within ") +
                     seconds + " s";
            return false;
        }
        // What the server sent after the marker stays for this frame too.
        PumpEvents(e);
        return true;
    }

private:
    // Window points (top-left origin) to screen pixels (bottom-left origin, drawable size).
    Vector2 ToScreen(float x, float y) const {
        int ww = 1, wh = 1, dw = 1, dh = 1;
        sdl.SDL_GetWindowSize(window_, &ww, &wh);
        sdl.SDL_GL_GetDrawableSize(window_, &dw, &dh);
        // A window side of zero falls back to a scale of 1 instead of dividing by zero.
        float sx = ww > 0 ? static_cast<float>(dw) / ww : 1, sy = wh > 0 ? static_cast<float>(dh) / wh : 1;
        return {x * sx, static_cast<float>(dh) - y * sy};
    }

    void Handle(Engine&, const SDL_Event& ev) {
        switch (ev.type) {
            case SDL_QUIT:
                closed_ = true;
                break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
                break;
            case SDL_KEYDOWN:
                // Key repeats are dropped, so holding Escape queues a single press.
                if (ev.key.keysym.sym == SDLK_ESCAPE && !ev.key.repeat) Input::QueueKey(KeyCode::Escape, true);
                break;
            case SDL_KEYUP:
                if (ev.key.keysym.sym == SDLK_ESCAPE) Input::QueueKey(KeyCode::Escape, false);
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (ev.button.button == SDL_BUTTON_LEFT)
                    EventSystem::current()->PointerDown(
                        ToScreen(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)));
                break;
            case SDL_MOUSEBUTTONUP:
                if (ev.button.button == SDL_BUTTON_LEFT)
                    EventSystem::current()->PointerUp(
                        ToScreen(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)));
                break;
            case SDL_MOUSEMOTION:
                EventSystem::current()->PointerMove(
                    ToScreen(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)));
                break;
            case SDL_MOUSEWHEEL: {
                int mx = 0, my = 0;
                // The wheel event's x and y are scroll amounts, so the position is asked for
                // separately.
                sdl.SDL_GetMouseState(&mx, &my);
                EventSystem::current()->PointerScroll(ToScreen(static_cast<float>(mx), static_cast<float>(my)),
                                                      {static_cast<float>(ev.wheel.x), static_cast<float>(ev.wheel.y)});
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // SDL gives touch positions as fractions of the window, while ToScreen takes
                // points: 0.5 across an 800-point window becomes 400.
                int ww = 1, wh = 1;
                sdl.SDL_GetWindowSize(window_, &ww, &wh);
                Vector2 p = ToScreen(ev.tfinger.x * static_cast<float>(ww), ev.tfinger.y * static_cast<float>(wh));
                // The mask keeps 30 bits, so the id lies between 1 and 2^30: it fits an int and
                // cannot be 0.
                int id = 1 + static_cast<int>(ev.tfinger.fingerId & 0x3FFFFFFF);  // the mouse is pointer 0
                if (ev.type == SDL_FINGERDOWN)
                    EventSystem::current()->PointerDown(p, id);
                else if (ev.type == SDL_FINGERUP)
                    EventSystem::current()->PointerUp(p, id);
                else
                    EventSystem::current()->PointerMove(p, id);
                break;
            }
            default:
                break;
        }
    }

    // A reference is enough, as the table is kept for the rest of the process.
    const SdlApi& sdl;
    // Borrowed from the device's context, which destroys it.
    SDL_Window* window_ = nullptr;
    std::shared_ptr<RenderDevice> device_;
    std::unique_ptr<X11Pointer> pointer_;
    bool queued_ = false;
    // Only ever raised: once a close is requested, PumpEvents keeps returning false.
    bool closed_ = false;
};

}  // namespace

std::shared_ptr<Window> Window::Open(int width, int height, const std::string& title, std::string* error) {
    // Collects the reason locally, because the calls below write through their error pointer
    // unchecked while this function's caller may pass null.
    std::string err;
    const SdlApi* sdl = Sdl(&err);
    if (!sdl) {
        if (error) *error = "cannot open a window: " + err;
        return nullptr;
    }
    auto w = std::make_shared<SdlWindow>(*sdl);
    if (!w->Open(width, height, title, &err)) {
        if (error) *error = err;
        return nullptr;
    }
    return w;
}

}  // namespace vorn
