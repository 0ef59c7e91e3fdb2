// Backend registry, the per-engine device and its draw-phase hook.
#include "vorn/gfx/render_device.h"

#include <map>
#include <mutex>

#include "platform/gfx/gles_device.h"
#include "platform/gfx/graphics_state.h"
#include "vorn/core/log.h"

namespace vorn {

std::shared_ptr<RenderDevice> CreateNullRenderDeviceImpl(int w, int h);

namespace {

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}

// The table is built on first use, which lets registrations run during static initialisation. Hold
// RegistryMutex for as long as the returned reference or its iterators are in use.
std::map<std::string, RenderDeviceFactory>& Registry() {
    static std::map<std::string, RenderDeviceFactory> table = {
        {"null",
         [](const RenderDeviceOptions& o, std::string*) { return CreateNullRenderDeviceImpl(o.width, o.height); }},
        {"headless",
         [](const RenderDeviceOptions& o, std::string* error) -> std::shared_ptr<RenderDevice> {
             auto ctx = CreateSurfacelessEglContext(error);
             if (!ctx) return nullptr;
             return CreateGlesDevice(std::move(ctx), o.width, o.height, error);
         }},
    };
    return table;
}

}  // namespace

GraphicsState& Gfx(Engine& e) { return e.State<GraphicsState>(); }

// Registering a name again replaces its factory, the built-in "null" and "headless" included.
void RegisterRenderBackend(const std::string& name, RenderDeviceFactory factory) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry()[name] = std::move(factory);
}

std::shared_ptr<RenderDevice> CreateRenderDevice(const std::string& backend, const RenderDeviceOptions& options,
                                                 std::string* error) {
    // The factory is copied under the lock but run after it is released, so a slow factory blocks
    // nobody and one that itself registers or creates a backend doesn't deadlock.
    RenderDeviceFactory factory;
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        auto it = Registry().find(backend);
        if (it != Registry().end()) factory = it->second;
    }
    if (!factory) {
        if (error) *error = "unknown render backend '" + backend + "'";
        return nullptr;
    }
    // Factories get a real string even when the caller passed no error pointer. The caller's
    // string is written only on failure, with a general message if the factory gave none.
    std::string err;
    auto dev = factory(options, &err);
    if (!dev && error) *error = err.empty() ? "render backend '" + backend + "' failed" : err;
    return dev;
}

// Replaces the engine's device; passing null removes it.
void InstallRenderDevice(Engine& e, std::shared_ptr<RenderDevice> device, bool drawEachFrame) {
    GraphicsState& g = Gfx(e);
    // The old hook goes first, so installing twice never draws a frame twice. A drawHook of 0
    // means none is registered.
    if (g.drawHook) {
        e.drawPhase.Remove(g.drawHook);
        g.drawHook = 0;
    }
    g.device = std::move(device);
    // The active target is dropped with the old device, so drawing starts on the new device's
    // screen.
    g.active = nullptr;
    if (!g.device) return;
    e.app().screenWidth = g.device->screenWidth();
    e.app().screenHeight = g.device->screenHeight();
    if (g.device->isNull() || !drawEachFrame) return;  // nothing drawn per frame: the frame costs nothing
    Engine* engine = &e;
    g.drawHook = e.drawPhase.Add([engine] { RenderFrame(*engine); });
}

// May return null, unlike ActiveRenderDevice, which falls back to a null device.
RenderDevice* InstalledRenderDevice(Engine& e) { return Gfx(e).device.get(); }

RenderDevice& ActiveRenderDevice(Engine& e) {
    GraphicsState& g = Gfx(e);
    if (g.device) return *g.device;
    // Created on first need with the app's screen size at that moment, then kept for later calls.
    if (!g.nullDevice) g.nullDevice = CreateNullRenderDeviceImpl(e.app().screenWidth, e.app().screenHeight);
    return *g.nullDevice;
}

RenderDevice& DeviceFor(Engine& e) { return ActiveRenderDevice(e); }

int ActiveTargetWidth(Engine& e) {
    GraphicsState& g = Gfx(e);
    if (RenderTexture* rt = g.active.get()) return rt->width();
    return ActiveRenderDevice(e).screenWidth();
}

int ActiveTargetHeight(Engine& e) {
    GraphicsState& g = Gfx(e);
    if (RenderTexture* rt = g.active.get()) return rt->height();
    return ActiveRenderDevice(e).screenHeight();
}

// Draws the scene and records how many draw calls it took as the difference between two readings
// of the device's running counter. A null device returns at once and leaves the last count
// unchanged.
void RenderFrame(Engine& e, bool present) {
    GraphicsState& g = Gfx(e);
    RenderDevice& dev = ActiveRenderDevice(e);
    if (dev.isNull()) return;
    // The window may have been resized: the app's screen size follows the device.
    e.app().screenWidth = dev.screenWidth();
    e.app().screenHeight = dev.screenHeight();
    uint64_t before = dev.drawCalls();
    // DrawScene binds targets on the device directly, so the script's active target is remembered
    // here and bound again after presenting.
    RenderTexture* keep = g.active.get();
    DrawScene(e, dev);
    g.lastFrameDrawCalls = dev.drawCalls() - before;
    if (present) dev.Present();
    dev.SetTarget(keep);
}

uint64_t LastFrameDrawCalls(Engine& e) { return Gfx(e).lastFrameDrawCalls; }

// Reads back what the screen already holds and renders nothing itself. Returns null when no device
// is installed; otherwise the screen is bound for the read and the active target is bound again
// afterwards.
std::shared_ptr<Texture2D> CaptureScreen(Engine& e) {
    RenderDevice* dev = InstalledRenderDevice(e);
    if (!dev) return nullptr;
    auto tex = Texture2D::Create(dev->screenWidth(), dev->screenHeight());
    dev->SetTarget(nullptr);
    dev->ReadPixels({0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())}, *tex, 0, 0);
    dev->SetTarget(Gfx(e).active.get());
    // The screen has no transparency: what blending left in its alpha is not shown.
    std::vector<uint8_t> px = tex->GetPixels32();
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    tex->SetPixels32(std::move(px));
    return tex;
}

}  // namespace vorn
