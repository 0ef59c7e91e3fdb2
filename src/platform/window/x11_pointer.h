#pragma once
// Pointer input synthesized through the X server with its XTEST extension, as
// a real mouse's arrives: the server moves its pointer and presses its button
// over the SDL window, and the events come back through SDL's event queue.
//
// After a batch of input a marker (a client message to the window, sent on
// the same connection) follows it through the server; once the marker is out
// of SDL's queue, every event of the batch has been handed over before it.
// libX11 and libXtst are loaded on first use, so the library builds and runs
// without them (the start then fails with the loader's reason).
#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace vorn {

struct SdlApi;

class X11Pointer {
public:
    // Null with the reason when the window is not an X11 one or XTEST is missing.
    static std::unique_ptr<X11Pointer> Start(const SdlApi& sdl, SDL_Window* window, std::string* error);
    virtual ~X11Pointer() = default;
    // Queued requests, at window points (top-left origin, window units).
    virtual void Move(int x, int y) = 0;
    virtual void Button(bool down) = 0;
    // Sends what is queued and a marker behind it; returns the marker's number (from 1).
    virtual uint32_t SendMark() = 0;
    // The marker number an SDL system event carries, 0 for any other event.
    virtual uint32_t MarkOf(const SDL_Event& ev) const = 0;
};

}  // namespace vorn
