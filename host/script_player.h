#pragma once
// A scripted play-through for `vorn-host run --script FILE`: pointer input at
// given game times after the main page is reached, and screenshots.
//
// One step a line, "#" starts a comment; times are game seconds from the main
// page's first frame, points are screen pixels from the top left:
//   1.0 tap X Y
//   2.0 drag X1 Y1 X2 Y2 [SECONDS]        press, move there in SECONDS (0.5), lift
//   3.0 scribble SECONDS X1 Y1 X2 Y2 ...  press, pass every point in SECONDS, lift
//   4.0 screenshot FILE                   the frame as PNG
#include <string>
#include <vector>

#include "vorn/core/engine.h"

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
// the reason when a screenshot cannot be written.
bool PlayScript(Engine& e, const std::vector<ScriptStep>& steps, std::string* error);

}  // namespace vorn::host
