// The SDL2 window under Xvfb: pointer events reach a button through the UI
// event system, Escape is the back key, closing ends the pump, and the frame
// is drawn. Skipped with a message when Xvfb cannot start.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/window/sdl_window.h"
#include "support/xvfb.h"
#include "vorn/core/engine.h"
#include "vorn/gfx/render_device.h"
#include "vorn/ui/button.h"
#include "vorn/ui/canvas.h"
#include "vorn/ui/image.h"
#include "vorn/ui/input.h"

using namespace vorn;
using vorn::test::Xvfb;

namespace {

void Push(Uint32 type, int x, int y) {
    SDL_Event ev{};
    ev.type = type;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.x = x;
    ev.button.y = y;
    ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&ev);
}

}  // namespace

TEST(WindowUnderXvfb, ClicksReachAButtonAndTheFrameIsDrawn) {
    Xvfb x;
    std::string why;
    if (!x.Start(&why)) GTEST_SKIP() << "window test skipped: " << why;
    ::setenv("DISPLAY", x.display().c_str(), 1);
    // No desktop session bus for SDL to talk to: the test stays within its own X server.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    Engine engine;
    std::string error;
    auto window = Window::Open(160, 120, "vorn test", &error);
    if (!window) GTEST_SKIP() << "window test skipped: " << error;
    InstallRenderDevice(engine, window->device());

    GameObject* canvas = engine.CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<GraphicRaycaster>();
    GameObject* button = engine.CreateObject("Button", canvas->transform(), true);
    button->rectTransform()->sizeDelta = {60, 40};
    button->AddComponent<Image>()->color = {1, 0.5f, 0, 1};
    int clicks = 0;
    button->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    engine.Step();  // lays the canvas over the window

    int w = 0, h = 0;
    SDL_Window* sdlWindow = SDL_GL_GetCurrentWindow();
    ASSERT_TRUE(sdlWindow);
    SDL_GetWindowSize(sdlWindow, &w, &h);
    Push(SDL_MOUSEBUTTONDOWN, w / 2, h / 2);
    Push(SDL_MOUSEBUTTONUP, w / 2, h / 2);
    EXPECT_TRUE(window->PumpEvents(engine));
    engine.Step();
    EXPECT_EQ(clicks, 1);
    // Outside the button nothing is clicked.
    Push(SDL_MOUSEBUTTONDOWN, 2, 2);
    Push(SDL_MOUSEBUTTONUP, 2, 2);
    window->PumpEvents(engine);
    engine.Step();
    EXPECT_EQ(clicks, 1);

    // Escape is the back key for one frame.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&key);
    window->PumpEvents(engine);
    engine.Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    engine.Step();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));

    RenderFrame(engine, false);
    auto shot = CaptureScreen(engine);
    ASSERT_TRUE(shot);
    const auto& px = shot->GetPixels32();
    size_t orange = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        if (px[i] > 200 && px[i + 1] > 100 && px[i + 1] < 160 && px[i + 2] < 30) ++orange;
    EXPECT_GT(orange, 60u * 40u / 2) << "the button is not on the screen";

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(window->PumpEvents(engine));
    EXPECT_TRUE(window->closed());
    window.reset();
    InstallRenderDevice(engine, nullptr);  // the last holder of the device closes the SDL window
}
