#pragma once
// The built-in object templates of the promotion views: "vitialCanvas" (the
// full-screen promotion), "[MoreGameButton]" (the more-games button) and
// "ScrollingBanner" (a scrolling banner object the game may place). The SDK
// manager registers them at its creation; a name already registered (by the
// game module, with its own artwork) is left as it is.
#include "vorn/core/export.h"

namespace vorn {

class Engine;

VORN_API void RegisterPromotionTemplates(Engine& engine);

}  // namespace vorn
