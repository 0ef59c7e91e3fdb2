#pragma once
// The demo's sub-app "balloons": the main page's button that downloads it
// (with its progress on the button) and hands over to it, the transition
// scene's step that opens the app named by the hand-over, and the sub-app's
// own page with its way back.
#include "vorn/core/engine.h"

namespace demo {

// Adds the sub-app button to the bottom-right corner of the main page.
void AddSubAppButton(vorn::Component& page);

// Adds to the transition scene's object the step that loads the bundle of the
// app named by the hand-over and opens its scene.
void AddNextAppEntry(vorn::GameObject& loadingPage);

// Registers the sub-app page's component for its bundle scene.
void RegisterSubAppComponents();

}  // namespace demo
