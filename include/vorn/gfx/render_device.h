#pragma once
// The render device: what the engine draws through. Backends: the null device
// (draws nothing; read-backs give transparent pixels), the headless EGL
// device (Mesa's surfaceless platform, the llvmpipe software rasteriser; the
// "screen" is an off-screen frame) and the SDL2 window (host only). Each
// engine has at most one device; `InstallRenderDevice` makes its draw phase
// draw the cameras and canvases.
//
// Coordinates: a target's pixels count from its bottom-left, as textures do.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vorn/core/export.h"
#include "vorn/core/math.h"
#include "vorn/gfx/material.h"
#include "vorn/gfx/matrix.h"
#include "vorn/gfx/mesh.h"
#include "vorn/gfx/render_texture.h"
#include "vorn/gfx/texture.h"

namespace vorn {

class Engine;

struct VORN_API RenderVertex {
    Vector3 position;
    Vector2 uv;
    Color32 color;
};

enum class Topology { Triangles, TriangleStrip };

// One draw call.
struct VORN_API DrawCommand {
    const RenderVertex* vertices = nullptr;
    size_t vertexCount = 0;
    const uint32_t* indices = nullptr;  // optional
    size_t indexCount = 0;
    Topology topology = Topology::Triangles;
    const Material* material = nullptr;      // null: "UI/Default"
    const PropertySet* overrides = nullptr;  // looked up before the material
    Texture* mainTexture = nullptr;          // when set, "_MainTex" is this texture
    Matrix4x4 mvp;
    bool clip = false;  // scissor to clipRect (target pixels)
    Rect clipRect;
};

class VORN_API RenderDevice {
public:
    virtual ~RenderDevice() = default;
    virtual const char* name() const = 0;
    virtual bool isNull() const { return false; }

    // The screen (window or headless frame) size in pixels.
    virtual int screenWidth() const = 0;
    virtual int screenHeight() const = 0;
    virtual bool ResizeScreen(int width, int height) = 0;

    // Null: the screen.
    virtual void SetTarget(RenderTexture* target) = 0;
    virtual void SetViewport(Rect pixels) = 0;
    virtual void Clear(bool color, bool depth, Color value) = 0;
    virtual void Draw(const DrawCommand& command) = 0;
    // Pixels of the current target (from its bottom-left) into a readable texture.
    virtual bool ReadPixels(Rect source, Texture2D& dest, int destX, int destY) = 0;
    // Shows the frame (a window swaps its buffers).
    virtual void Present() {}

    uint64_t drawCalls() const { return drawCalls_; }
    void ResetStats() { drawCalls_ = 0; }

protected:
    uint64_t drawCalls_ = 0;
};

struct VORN_API RenderDeviceOptions {
    int width = 1080, height = 1920;
};
using RenderDeviceFactory =
    std::function<std::shared_ptr<RenderDevice>(const RenderDeviceOptions&, std::string* error)>;

// Backends by name: "null" and "headless" are built in; hosts register others ("window").
VORN_API void RegisterRenderBackend(const std::string& name, RenderDeviceFactory factory);
// Null with the reason in `error` when the backend is unknown or cannot start.
VORN_API std::shared_ptr<RenderDevice> CreateRenderDevice(const std::string& backend,
                                                          const RenderDeviceOptions& options,
                                                          std::string* error = nullptr);

// The engine's device; the screen size becomes the app's. With `drawEachFrame`
// a device other than the null one makes the draw phase draw cameras and
// canvases; without, only RenderFrame draws them (immediate drawing and
// read-backs work either way).
VORN_API void InstallRenderDevice(Engine& engine, std::shared_ptr<RenderDevice> device, bool drawEachFrame = true);
// The installed device, or null.
VORN_API RenderDevice* InstalledRenderDevice(Engine& engine);
// The device immediate drawing goes to: the installed one, else a null device.
VORN_API RenderDevice& ActiveRenderDevice(Engine& engine);

// Draws the scene of the engine now (what the draw phase does), e.g. for a
// screenshot after the last frame; `present` shows it (a window swaps).
VORN_API void RenderFrame(Engine& engine, bool present = true);
// Draw calls of the last RenderFrame.
VORN_API uint64_t LastFrameDrawCalls(Engine& engine);

// Reads the whole screen into a new readable texture (null without a device).
VORN_API std::shared_ptr<Texture2D> CaptureScreen(Engine& engine);

}  // namespace vorn
