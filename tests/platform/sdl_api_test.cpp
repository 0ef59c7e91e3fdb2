// SDL2 loaded at run time: its soname loads with every function the window and
// the sound output call, and a failed load names the library and the reason.
#include "platform/window/sdl_api.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(SdlApiTest, LoadsWithEveryFunctionOnceOrNamesTheLibraryThatFailed) {
    std::string error;
    const SdlApi* sdl = Sdl(&error);
    ASSERT_NE(sdl, nullptr) << error;
#define VORN_EXPECT_RESOLVED(name) EXPECT_NE(sdl->name, nullptr) << #name;
    VORN_SDL_FUNCTIONS(VORN_EXPECT_RESOLVED)
#undef VORN_EXPECT_RESOLVED
    EXPECT_NE(sdl->SDL_GetWindowWMInfo, nullptr);
    EXPECT_EQ(Sdl(nullptr), sdl);

    SdlApi api;
    EXPECT_FALSE(LoadSdlApi("libvorn-no-such-sdl.so.0", api, error));
    EXPECT_NE(error.find("cannot load SDL2 (libvorn-no-such-sdl.so.0)"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    // A library without SDL's functions: the first one missing is named.
    EXPECT_FALSE(LoadSdlApi("libz.so.1", api, error));
    EXPECT_NE(error.find("cannot find SDL_GetError in libz.so.1"), std::string::npos) << error;
    EXPECT_EQ(api.SDL_CreateWindow, nullptr);
}
