/*
 * Plays pointer moves and button presses into the X server over the connection SDL already holds,
 * and recognises the numbered marker that ends each batch. Start vets the window, loads the X
 * functions, checks for the extension and only then builds an XtestPointer. The caller queues Move
 * and Button requests and closes the batch with SendMark, then passes the events it takes from SDL
 * to MarkOf until that number appears. When the X11 headers or SDL's X11 driver are absent at
 * build time, the only thing left is a Start that fails with a reason.
 */
#include "platform/window/x11_pointer.h"

#include <SDL_syswm.h>

#include "platform/core/loaded_library.h"
#include "platform/window/sdl_api.h"

#if defined(SDL_VIDEO_DRIVER_X11) && __has_include(<X11/Xlib.h>)
#define VORN_X11_POINTER 1
#endif

namespace vorn {

#ifdef VORN_X11_POINTER
namespace {

// The few libX11 and libXtst entry points used, loaded once for the process
// (SDL loads libX11 itself; the same library is found again by its name).
struct XApi {
    Atom (*InternAtom)(Display*, const char*, Bool) = nullptr;
    // The leading colons select Xlib's window id, since this namespace has a class Window of its
    // own.
    Status (*SendEvent)(Display*, ::Window, Bool, long, XEvent*) = nullptr;
    int (*Flush)(Display*) = nullptr;
    Bool (*TranslateCoordinates)(Display*, ::Window, ::Window, int, int, int*, int*, ::Window*) = nullptr;
    Bool (*TestQueryExtension)(Display*, int*, int*, int*, int*) = nullptr;
    int (*TestFakeMotionEvent)(Display*, int, int, int, unsigned long) = nullptr;
    int (*TestFakeButtonEvent)(Display*, unsigned int, Bool, unsigned long) = nullptr;
};

// Stops at the first library or function that cannot be had, so the reason reported is that of the
// first failure.
bool LoadXApi(XApi& a, std::string& error) {
    const std::string x11Name = "libX11.so.6", xtstName = "libXtst.so.6";
    void* x11 = OpenLibrary(x11Name, "libX11", error);
    if (!x11) return false;
    void* xtst = OpenLibrary(xtstName, "libXtst (install the package libxtst6)", error);
    if (!xtst) return false;
    return ResolveFunction(x11, x11Name, "XInternAtom", a.InternAtom, error) &&
           ResolveFunction(x11, x11Name, "XSendEvent", a.SendEvent, error) &&
           ResolveFunction(x11, x11Name, "XFlush", a.Flush, error) &&
           ResolveFunction(x11, x11Name, "XTranslateCoordinates", a.TranslateCoordinates, error) &&
           ResolveFunction(xtst, xtstName, "XTestQueryExtension", a.TestQueryExtension, error) &&
           ResolveFunction(xtst, xtstName, "XTestFakeMotionEvent", a.TestFakeMotionEvent, error) &&
           ResolveFunction(xtst, xtstName, "XTestFakeButtonEvent", a.TestFakeButtonEvent, error);
}

const XApi* Api(std::string* error) { return LoadOnce<XApi>(LoadXApi, error); }

class XtestPointer : public X11Pointer {
public:
    XtestPointer(const XApi& api, Display* d, ::Window w) : x_(api), display_(d), window_(w) {
        // False asks the server to create the atom if it does not exist yet, so the name need not
        // be known to it beforehand.
        mark_ = x_.InternAtom(d, "VORN_POINTER_MARK", False);
    }

    void Move(int x, int y) override {
        // The window's place on the screen, once per batch (without a window
        // manager it does not move, but a user may drag a real one).
        if (!haveOrigin_) {
            ::Window child = 0;
            // Maps the window's corner (0, 0) to root coordinates, because XTEST moves the pointer
            // on the screen and not in a window. With the window at (200, 100), Move(30, 40) asks
            // for (230, 140). The child result is required by the call and not used.
            x_.TranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &originX_, &originY_, &child);
            haveOrigin_ = true;
        }
        // Screen -1 means the one the pointer is on now; CurrentTime is zero, so the server adds
        // no delay.
        x_.TestFakeMotionEvent(display_, -1, originX_ + x, originY_ + y, CurrentTime);
    }

    // Button 1 is the left button. It is pressed wherever the pointer stands, so a Move has to
    // come first.
    void Button(bool down) override { x_.TestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime); }

    uint32_t SendMark() override {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = window_;
        ev.xclient.message_type = mark_;
        ev.xclient.format = 32;
        // The number is raised before use, so the first marker is 1 and 0 stays free to mean "no
        // marker" in MarkOf.
        ev.xclient.data.l[0] = static_cast<long>(++sent_);
        // With an empty event mask the server sends the event to the client that created the
        // window, which is how it gets back into SDL's queue.
        x_.SendEvent(display_, window_, False, NoEventMask, &ev);
        x_.Flush(display_);
        // The next batch asks for the window's position again, in case it was moved in between.
        haveOrigin_ = false;
        return sent_;
    }

    // The tests run from the outside in: msg is read only for a system event, and the client
    // message only for an X11 one. The atom has to match too, since window managers also send
    // client messages, such as the close request.
    uint32_t MarkOf(const SDL_Event& ev) const override {
        if (ev.type != SDL_SYSWMEVENT || !ev.syswm.msg || ev.syswm.msg->subsystem != SDL_SYSWM_X11) return 0;
        const XEvent& x = ev.syswm.msg->msg.x11.event;
        if (x.type != ClientMessage || x.xclient.window != window_ || x.xclient.message_type != mark_) return 0;
        return static_cast<uint32_t>(x.xclient.data.l[0]);
    }

private:
    const XApi& x_;
    Display* display_;
    ::Window window_;
    Atom mark_ = 0;
    uint32_t sent_ = 0;
    bool haveOrigin_ = false;
    int originX_ = 0, originY_ = 0;
};

}  // namespace

// Writes the reason through `error` without a test, so it must not be null.
std::unique_ptr<X11Pointer> X11Pointer::Start(const SdlApi& sdl, SDL_Window* window, std::string* error) {
    SDL_SysWMinfo info;
    // SDL reads the version in the struct to learn its layout, so it has to be filled in before
    // the call.
    SDL_VERSION(&info.version);
    if (!sdl.SDL_GetWindowWMInfo(window, &info)) {
        *error = std::string(
                     "synthesized pointer input needs an X11 window, and SDL gives no window-system "
                     "information: ") +
                 sdl.SDL_GetError();
        return nullptr;
    }
    if (info.subsystem != SDL_SYSWM_X11) {
        *error = "the window is not on an X server (synthesized input needs X11's XTEST)";
        return nullptr;
    }
    const XApi* loaded = Api(error);
    if (!loaded) return nullptr;
    const XApi& api = *loaded;
    int event = 0, err = 0, major = 0, minor = 0;
    if (!api.TestQueryExtension(info.info.x11.display, &event, &err, &major, &minor)) {
        *error = "the X server has no XTEST extension";
        return nullptr;
    }
    // The marker comes back as a system event: SDL hands those over only when asked.
    sdl.SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // Display and window are borrowed from SDL, so the pointer object must not be used after the
    // window is destroyed.
    return std::make_unique<XtestPointer>(api, info.info.x11.display, info.info.x11.window);
}

#else

std::unique_ptr<X11Pointer> X11Pointer::Start(const SdlApi&, SDL_Window*, std::string* error) {
    *error = "this build has no X11 support (synthesized input needs X11's XTEST)";
    return nullptr;
}

#endif

}  // namespace vorn
