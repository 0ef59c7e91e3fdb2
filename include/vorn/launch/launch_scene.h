#pragma once
// The first scene: the launch page object tree with its LaunchPageManager.
#include "vorn/core/engine.h"
#include "vorn/core/export.h"

namespace vorn {

class LaunchPageManager;

constexpr const char* kLaunchSceneName = "Launch";

// Builds the launch page into the current scene and returns its manager.
VORN_API LaunchPageManager* BuildLaunchPage(Engine& engine);
// Registers the scene "Launch" that builds the page.
VORN_API void RegisterLaunchScene(Engine& engine);

}  // namespace vorn
