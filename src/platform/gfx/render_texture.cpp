/*
 * Keeps the description of an off-screen target and decides which target the engine draws to and
 * reads from. The active target and the pool of temporaries live in the engine's graphics state,
 * so each engine has its own. Setters that alter a property call MarkChanged, while setting the
 * same value again does nothing.
 */
#include "vorn/gfx/render_texture.h"

#include "platform/gfx/graphics_state.h"

namespace vorn {

RenderTexture::RenderTexture(int width, int height, int depthBits)
    : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0), depth_(depthBits > 0 ? depthBits : 0) {}

RenderTexture::~RenderTexture() = default;

// Negative sizes become 0 before the comparison, so they match an already empty texture.
void RenderTexture::SetSize(int w, int h) {
    w = w > 0 ? w : 0;
    h = h > 0 ? h : 0;
    if (w == width_ && h == height_) return;
    width_ = w;
    height_ = h;
    MarkChanged();
}

void RenderTexture::SetUseMipMap(bool on) {
    if (on == mipmap_) return;
    mipmap_ = on;
    MarkChanged();
}

void RenderTexture::SetDepth(int depthBits) {
    depthBits = depthBits > 0 ? depthBits : 0;
    if (depthBits == depth_) return;
    depth_ = depthBits;
    MarkChanged();
}

void RenderTexture::Release() {
    gpu.reset();
    MarkChanged();
}

RenderTexture* RenderTexture::active() {
    Engine* e = Engine::CurrentOrNull();
    return e ? Gfx(*e).active.get() : nullptr;
}

// Null selects the screen. This needs a current engine, whereas active() returns null without one.
void RenderTexture::SetActive(RenderTexture* rt) {
    Engine& e = Engine::Current();
    Gfx(e).active = rt;
    RenderDevice& dev = DeviceFor(e);
    dev.SetTarget(rt);
    // A newly active target is drawn whole until GL::Viewport says otherwise.
    dev.SetViewport({0, 0, static_cast<float>(rt ? rt->width() : dev.screenWidth()),
                     static_cast<float>(rt ? rt->height() : dev.screenHeight())});
}

// Reuses a free pool entry only on an exact match of size and depth. Nothing here clears it, so
// callers should expect old contents.
std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depthBits) {
    auto& pool = Gfx(Engine::Current()).pool;
    for (auto& p : pool)
        if (!p.inUse && p.rt->width() == width && p.rt->height() == height && p.rt->depth() == depthBits) {
            p.inUse = true;
            return p.rt;
        }
    auto rt = Create(width, height, depthBits);
    rt->name = "TempBuffer";
    pool.push_back({rt, true});
    return rt;
}

// Only marks the entry free; the pool keeps its reference, so the texture lives on for reuse.
// Textures from elsewhere match nothing and are ignored.
void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& rt) {
    Engine* e = Engine::CurrentOrNull();
    if (!e || !rt) return;
    for (auto& p : Gfx(*e).pool)
        if (p.rt == rt) p.inUse = false;
}

bool Texture2D::ReadPixels(Rect source, int destX, int destY) {
    if (!isReadable()) return false;
    Engine& e = Engine::Current();
    RenderDevice& dev = DeviceFor(e);
    // Rebinds the active target first, because other drawing may have left the device on a
    // different one.
    dev.SetTarget(Gfx(e).active.get());
    return dev.ReadPixels(source, *this, destX, destY);
}

}  // namespace vorn
