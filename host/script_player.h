#pragma once
// A scripted play-through for `vorn-host run --script FILE`: pointer input at
// given game times after the main page is reached, and screenshots.
//
// One step a line, "#" starts a comment; times are game seconds from the main
// page's first frame, points are pixels from the top left of the 1080 x 1920
// design screen (scaled to the screen's actual size, a window's for example):
//   1.0 tap X Y
//   2.0 drag X1 Y1 X2 Y2 [SECONDS]        press, move there in SECONDS (0.5), lift
//   3.0 scribble SECONDS X1 Y1 X2 Y2 ...  press, pass every point in SECONDS, lift
//   4.0 screenshot FILE                   the frame as PNG
#include <string>
#include <vector>

#include "vorn/core/engine.h"

namespace vorn {
class Window;
}

namespace vorn::host {

struct ScriptStep {
    double at = 0;
    std::string action;  // tap, drag, scribble, screenshot
    std::vector<float> numbers;
    std::string file;
    int line = 0;
};

// False with "FILE:LINE: reason" for a line that is not a step.
bool LoadScript(const std::string& path, std::vector<ScriptStep>& steps, std::string* error);

// Plays the steps on the running engine, one frame after another; false with
// the reason when a screenshot cannot be written. Without a window the pointer
// goes straight into the event system; with one it is synthesized by the
// window system and each frame waits until it has come back through the
// window's event queue, so a step lands on the same frame either way (the
// caller has started the window's synthetic pointer, before the launch).
bool PlayScript(Engine& e, const std::vector<ScriptStep>& steps, Window* window, std::string* error);

}  // namespace vorn::host
