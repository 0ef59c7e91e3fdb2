// The headless GL ES 3 context: EGL on Mesa's surfaceless platform (the
// llvmpipe software rasteriser without an X server or a GPU). The screen is
// an off-screen frame buffer of the device; there is nothing to swap.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <string>

#include "platform/gfx/gles_device.h"

namespace vorn {
namespace {

// Codes outside the list are given as a decimal number.
std::string EglErrorText(EGLint code) {
    switch (code) {
        case EGL_NOT_INITIALIZED:
            return "EGL_NOT_INITIALIZED";
        case EGL_BAD_ACCESS:
            return "EGL_BAD_ACCESS";
        case EGL_BAD_ALLOC:
            return "EGL_BAD_ALLOC";
        case EGL_BAD_ATTRIBUTE:
            return "EGL_BAD_ATTRIBUTE";
        case EGL_BAD_CONFIG:
            return "EGL_BAD_CONFIG";
        case EGL_BAD_CONTEXT:
            return "EGL_BAD_CONTEXT";
        case EGL_BAD_DISPLAY:
            return "EGL_BAD_DISPLAY";
        case EGL_BAD_MATCH:
            return "EGL_BAD_MATCH";
        case EGL_BAD_PARAMETER:
            return "EGL_BAD_PARAMETER";
        default:
            return "EGL error " + std::to_string(code);
    }
}

// Owns its context but not the display. An object is ready for use only after Open has returned
// true.
class SurfacelessContext : public GlContext {
public:
    ~SurfacelessContext() override {
        // Open gets the display before anything else, so without one there is no context to
        // destroy.
        if (display_ == EGL_NO_DISPLAY) return;
        // EGL puts off destroying a context while it is current, so it is released first.
        if (eglGetCurrentContext() == context_)
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
        // The display stays initialised: EGL displays are per process and shared by later contexts.
    }

    // Goes from display to context, stopping at the first step that fails. `error` must not be
    // null here. What was made before a failure is left to the destructor.
    bool Open(std::string* error) {
        // Asking without a display yields the client extensions; null means that EGL cannot list
        // them.
        const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (!clientExt || std::string(clientExt).find("EGL_MESA_platform_surfaceless") == std::string::npos) {
            *error = "EGL has no surfaceless Mesa platform (is libegl-mesa0 installed?)";
            return false;
        }
        // Extension functions need not be exported by the library, so the address is looked up at
        // run time.
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay) {
            *error = "EGL lacks eglGetPlatformDisplayEXT";
            return false;
        }
        display_ = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) {
            *error = "cannot open the surfaceless EGL display (" + EglErrorText(eglGetError()) + ")";
            // Marks the display as not opened, which makes the destructor return at once.
            display_ = EGL_NO_DISPLAY;
            return false;
        }
        // The bound API decides which kind of context eglCreateContext makes, so this has to come
        // before it.
        if (!eglBindAPI(EGL_OPENGL_ES_API)) {
            *error = "EGL cannot bind OpenGL ES (" + EglErrorText(eglGetError()) + ")";
            return false;
        }
        const EGLint configAttrs[] = {EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_ES3_BIT,
                                      EGL_SURFACE_TYPE,
                                      EGL_PBUFFER_BIT,
                                      EGL_RED_SIZE,
                                      8,
                                      EGL_GREEN_SIZE,
                                      8,
                                      EGL_BLUE_SIZE,
                                      8,
                                      EGL_ALPHA_SIZE,
                                      8,
                                      EGL_NONE};
        EGLConfig config = nullptr;
        EGLint n = 0;
        // The call can succeed with no match, hence the test of the count as well.
        if (!eglChooseConfig(display_, configAttrs, &config, 1, &n) || n < 1) {
            *error = "EGL has no OpenGL ES 3 configuration (" + EglErrorText(eglGetError()) + ")";
            return false;
        }
        // Version 3.0 is the least accepted; the driver may give a later compatible one.
        const EGLint ctxAttrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, ctxAttrs);
        if (context_ == EGL_NO_CONTEXT) {
            *error = "cannot create an OpenGL ES 3 context (" + EglErrorText(eglGetError()) + ")";
            return false;
        }
        if (!MakeCurrent()) {
            *error = "cannot make the surfaceless context current (" + EglErrorText(eglGetError()) + ")";
            return false;
        }
        return true;
    }

    bool MakeCurrent() override {
        // Called before nearly all GL work of the device, so the usual case avoids a full
        // eglMakeCurrent.
        if (eglGetCurrentContext() == context_) return true;
        // With no surfaces there is no default frame buffer to draw to; drawing needs a frame
        // buffer object.
        return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
    }
    // Makes GlesDevice create its own screen frame buffer and bind that in place of frame buffer
    // 0.
    bool offscreenScreen() const override { return true; }
    std::string description() const override { return "EGL surfaceless"; }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace

// Open writes its message to a local string, so callers may pass a null `error`. The result is
// null on failure.
std::unique_ptr<GlContext> CreateSurfacelessEglContext(std::string* error) {
    auto ctx = std::make_unique<SurfacelessContext>();
    std::string err;
    if (!ctx->Open(&err)) {
        if (error) *error = err;
        return nullptr;
    }
    return ctx;
}

}  // namespace vorn
