#pragma once
// Registers the engine layer's service backends on an engine (the network
// request backend among them), configured from the engine's settings.
namespace vorn {
class Engine;
void InstallDefaultBackends(Engine& engine);
}  // namespace vorn
