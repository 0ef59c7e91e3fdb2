#pragma once
// Per-engine drawing state: the device, the active render target, the GL
// matrices and immediate-mode buffer, registered shaders, the temporary
// render-texture pool and the frame statistics.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/gfx/graphics.h"
#include "vorn/gfx/render_device.h"
#include "vorn/gfx/shader.h"

namespace vorn {

struct GraphicsState {
    std::shared_ptr<RenderDevice> device;      // installed
    std::shared_ptr<RenderDevice> nullDevice;  // used while none is installed
    int drawHook = 0;

    Ref<RenderTexture> active;
    Matrix4x4 projection, modelview;
    std::vector<std::pair<Matrix4x4, Matrix4x4>> stack;

    // Immediate mode.
    const Material* pass = nullptr;
    std::shared_ptr<detail::ObjectToken> passToken;
    bool inBegin = false;
    GL::Mode mode = GL::TRIANGLES;
    Vector2 uv;
    Color32 color;
    std::vector<RenderVertex> verts;
    std::vector<uint32_t> indices;

    std::map<std::string, std::unique_ptr<Shader::Source>> shaders;

    struct PooledTarget {
        std::shared_ptr<RenderTexture> rt;
        bool inUse;
    };
    std::vector<PooledTarget> pool;

    uint64_t lastFrameDrawCalls = 0;
};

GraphicsState& Gfx(Engine& e);
// The device drawing goes to (installed, else null) with the active target bound.
RenderDevice& DeviceFor(Engine& e);
int ActiveTargetWidth(Engine& e);
int ActiveTargetHeight(Engine& e);

// The scene and canvas drawing of one frame (renderer.cpp).
void DrawScene(Engine& e, RenderDevice& device);

}  // namespace vorn
