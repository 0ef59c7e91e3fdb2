#pragma once
// SDL2 loaded at the first window or sound output (private to src/platform/).
//
// The programs do not link SDL2: it and the libraries it needs alone (X11,
// Wayland, PulseAudio and more) are dozens of shared objects that every start
// of vorn-host would map, though only a window or a sound device uses them.
// The first use dlopen()s SDL2's soname and resolves the functions the window
// and the sound output call into one table, kept for the rest of the process.
#include <SDL.h>

#include <string>

struct SDL_SysWMinfo;  // SDL_syswm.h's, whose X11 headers define words such as None

namespace vorn {

#define VORN_SDL_FUNCTIONS(X)   \
    X(SDL_GetError)             \
    X(SDL_SetHint)              \
    X(SDL_WasInit)              \
    X(SDL_InitSubSystem)        \
    X(SDL_GetTicks64)           \
    X(SDL_CreateWindow)         \
    X(SDL_DestroyWindow)        \
    X(SDL_GetWindowSize)        \
    X(SDL_GL_SetAttribute)      \
    X(SDL_GL_CreateContext)     \
    X(SDL_GL_DeleteContext)     \
    X(SDL_GL_MakeCurrent)       \
    X(SDL_GL_GetCurrentContext) \
    X(SDL_GL_SetSwapInterval)   \
    X(SDL_GL_SwapWindow)        \
    X(SDL_GL_GetDrawableSize)   \
    X(SDL_PollEvent)            \
    X(SDL_WaitEventTimeout)     \
    X(SDL_EventState)           \
    X(SDL_GetMouseState)        \
    X(SDL_OpenAudioDevice)      \
    X(SDL_PauseAudioDevice)     \
    X(SDL_QueueAudio)           \
    X(SDL_GetQueuedAudioSize)   \
    X(SDL_CloseAudioDevice)

struct SdlApi {
#define VORN_SDL_POINTER(name) decltype(&::name) name = nullptr;
    VORN_SDL_FUNCTIONS(VORN_SDL_POINTER)
#undef VORN_SDL_POINTER
    // Spelt out: SDL_syswm.h is not included here.
    SDL_bool(SDLCALL* SDL_GetWindowWMInfo)(SDL_Window*, ::SDL_SysWMinfo*) = nullptr;
};

// SDL2's soname (the same for every 2.x release).
inline constexpr const char* kSdlSoname = "libSDL2-2.0.so.0";

// Opens `soname` and fills `api`; on a failure, false with the library or function and dlerror()'s text.
bool LoadSdlApi(const std::string& soname, SdlApi& api, std::string& error);

// The process's table, loaded at the first call (any thread); null with the reason in `error`
// when SDL2 cannot be loaded. Every later call gives the same answer.
const SdlApi* Sdl(std::string* error);

}  // namespace vorn
