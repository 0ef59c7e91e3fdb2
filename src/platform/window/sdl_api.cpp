/*
 * Fills a table of SDL2 function pointers from the library opened at run time, and gives the
 * process one shared copy of it through LoadOnce.
 */
#include "platform/window/sdl_api.h"

#include <SDL_syswm.h>

#include <type_traits>

#include "platform/core/loaded_library.h"

namespace vorn {

bool LoadSdlApi(const std::string& soname, SdlApi& api, std::string& error) {
    // Never closed: windows, devices and SDL's own threads use it until the process ends.
    void* lib = OpenLibrary(soname, "SDL2", error);
    if (!lib) return false;
    // Filled aside first: a function that cannot be resolved returns early, and the caller's table
    // is still as it was.
    SdlApi loaded;
#define VORN_SDL_RESOLVE(name) \
    if (!ResolveFunction(lib, soname, #name, loaded.name, error)) return false;
    VORN_SDL_FUNCTIONS(VORN_SDL_RESOLVE)
    VORN_SDL_RESOLVE(SDL_GetWindowWMInfo)
#undef VORN_SDL_RESOLVE
    static_assert(std::is_same_v<decltype(loaded.SDL_GetWindowWMInfo), decltype(&::SDL_GetWindowWMInfo)>);
    api = loaded;
    return true;
}

const SdlApi* Sdl(std::string* error) {
    return LoadOnce<SdlApi>([](SdlApi& api, std::string& err) { return LoadSdlApi(kSdlSoname, api, err); }, error);
}

}  // namespace vorn
