#pragma once
// A texture that is drawn into: RGBA8 colour, an optional depth buffer, a
// filter mode and a mipmap flag. The active render target (`active`) is where
// clears, immediate drawing and read-backs go; null is the screen (the window,
// or the headless frame). `GetTemporary`/`ReleaseTemporary` reuse targets of
// the same size and format.
#include <memory>

#include "vorn/core/export.h"
#include "vorn/gfx/texture.h"

namespace vorn {

class VORN_API RenderTexture : public Texture {
public:
    // depthBits 0 means no depth buffer (16 or 24 add one).
    RenderTexture(int width, int height, int depthBits = 0);
    static std::shared_ptr<RenderTexture> Create(int width, int height, int depthBits = 0) {
        return std::make_shared<RenderTexture>(width, height, depthBits);
    }
    ~RenderTexture() override;

    int width() const override { return width_; }
    int height() const override { return height_; }
    int depth() const { return depth_; }
    bool useMipMap() const { return mipmap_; }
    // A changed size or format takes effect at the next use (the contents are then lost).
    void SetSize(int width, int height);
    void SetWidth(int w) { SetSize(w, height_); }
    void SetHeight(int h) { SetSize(width_, h); }
    void SetUseMipMap(bool on);
    void SetDepth(int depthBits);
    // Frees the device's copy (the target can be used again; it starts transparent).
    void Release();

    // The active render target of the current engine (null: the screen).
    static RenderTexture* active();
    static void SetActive(RenderTexture* rt);

    // A target of this size and format from the current engine's pool (made when none is free).
    static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depthBits = 0);
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& rt);

private:
    int width_, height_, depth_;
    bool mipmap_ = false;
};

}  // namespace vorn
