#pragma once
// The OpenGL ES 3.0 render device, shared by the headless EGL context and the
// SDL2 window. It draws on whatever context its `GlContext` makes current.
//
// Does: texture upload on first use and after a change (the CPU copy of a
// non-readable texture is freed after the upload), render textures as frame
// buffers (colour RGBA8, optional depth, mipmaps regenerated after drawing),
// programs by shader name with uniforms and samplers filled by name, the
// blend-factor codes, scissor clipping, read-back with glReadPixels.
// Does not: depth testing or face culling (2D order is the sorting order),
// multisampling, compressed textures.
#include <memory>
#include <string>

#include "vorn/gfx/render_device.h"

namespace vorn {

// A current-able GL ES 3 context. `offscreenScreen`: the screen is a frame
// buffer of the device's own (headless); otherwise frame buffer 0.
class GlContext {
public:
    virtual ~GlContext() = default;
    virtual bool MakeCurrent() = 0;
    virtual void SwapBuffers() {}
    virtual bool offscreenScreen() const = 0;
    // Drawable size of frame buffer 0 (windows); 0 when the screen is off-screen.
    virtual void DrawableSize(int& w, int& h) const { w = h = 0; }
    virtual std::string description() const = 0;
};

// Null with `error` set when the context has no usable GL ES 3.
std::shared_ptr<RenderDevice> CreateGlesDevice(std::unique_ptr<GlContext> context, int width, int height,
                                               std::string* error);

// The headless EGL context (surfaceless Mesa); null with the reason when unavailable.
std::unique_ptr<GlContext> CreateSurfacelessEglContext(std::string* error);

}  // namespace vorn
