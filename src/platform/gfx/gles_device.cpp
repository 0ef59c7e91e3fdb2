/*
 * Draws to the screen or to render textures through OpenGL ES 3. Init sets up the buffers, the
 * vertex layout, a white texture and the screen; Draw then checks the indices, binds the target,
 * picks a program by shader name, sets its uniforms and streams the vertices. Textures, targets
 * and programs are made on first use and made again when their revision, device or source differs.
 * GL names of dead textures and targets wait in a shared Trash until Use has made the context
 * current, so Use has to run before other GL work.
 */
#include "platform/gfx/gles_device.h"

#include <GLES3/gl3.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "vorn/core/log.h"
#include "vorn/gfx/shader.h"

namespace vorn {
namespace {

// GL names whose owners died; deleted by the device on its next use (with its context current).
struct Trash {
    std::mutex mutex;
    // Cleared when the device goes. Owners that die later then drop their names instead of
    // queueing them, as no device is left to delete them.
    bool deviceAlive = true;
    std::vector<GLuint> textures, framebuffers, renderbuffers;
};

// The GL side of a Texture2D. Its owner may die on a thread without the context, so the destructor
// makes no GL call and only queues the name. `trash` must be set right after creation, because the
// destructor locks it.
struct GlTexture : GpuResource {
    std::shared_ptr<Trash> trash;
    // Serial of the device that made the name; the name means nothing to another device.
    uint64_t device = 0;
    GLuint id = 0;
    int width = 0, height = 0;
    // The sampler settings last sent to GL; -1 is unknown and makes the next bind send them.
    int filter = -1, wrap = -1;
    bool mipmaps = false;
    ~GlTexture() override {
        std::lock_guard<std::mutex> lock(trash->mutex);
        if (trash->deviceAlive && id) trash->textures.push_back(id);
    }
};

// The GL side of a RenderTexture: a frame buffer with a colour texture and, if asked for, a depth
// buffer. The destructor queues whichever of them exist, so a half-built target is cleaned up too.
struct GlTarget : GpuResource {
    std::shared_ptr<Trash> trash;
    uint64_t device = 0;
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0, depthBits = 0;
    // `drawnSinceMips` is set when SetTarget leaves this target and cleared when BindTexture has
    // rebuilt its smaller levels.
    bool mipmap = false, drawnSinceMips = false;
    int filter = -1, wrap = -1;
    ~GlTarget() override {
        std::lock_guard<std::mutex> lock(trash->mutex);
        if (!trash->deviceAlive) return;
        if (fbo) trash->framebuffers.push_back(fbo);
        if (color) trash->textures.push_back(color);
        if (depth) trash->renderbuffers.push_back(depth);
    }
};

struct Uniform {
    std::string name;
    GLenum type;
    GLint location;
    // The texture unit fixed when the program is built; -1 for uniforms that are not samplers.
    int unit;  // samplers
};

// A built shader, or the record that building it failed. Keeping failures means that a broken
// source is compiled and reported once, not on every draw.
struct Program {
    const Shader::Source* source = nullptr;
    GLuint id = 0;
    bool failed = false;
    GLint mvp = -1;
    std::vector<Uniform> uniforms;
};

// Material properties are floats, so the code is cut to an integer first. Values outside the table
// give GL_ONE.
GLenum BlendCode(float code) {
    switch (static_cast<int>(code)) {
        case 0:
            return GL_ZERO;
        case 1:
            return GL_ONE;
        case 2:
            return GL_DST_COLOR;
        case 3:
            return GL_SRC_COLOR;
        case 4:
            return GL_ONE_MINUS_DST_COLOR;
        case 5:
            return GL_SRC_ALPHA;
        case 6:
            return GL_ONE_MINUS_SRC_COLOR;
        case 7:
            return GL_DST_ALPHA;
        case 8:
            return GL_ONE_MINUS_DST_ALPHA;
        case 9:
            return GL_SRC_ALPHA_SATURATE;
        case 10:
            return GL_ONE_MINUS_SRC_ALPHA;
        default:
            return GL_ONE;
    }
}

GLint GlFilter(FilterMode f, bool mips) {
    if (f == FilterMode::Point) return GL_NEAREST;
    // Only asked for when the smaller levels exist: with a mipmap filter and no levels, GL treats
    // the texture as incomplete and samples black.
    if (f == FilterMode::Trilinear && mips) return GL_LINEAR_MIPMAP_LINEAR;
    return GL_LINEAR;
}

GLint GlWrap(TextureWrapMode w) {
    switch (w) {
        case TextureWrapMode::Clamp:
            return GL_CLAMP_TO_EDGE;
        case TextureWrapMode::Mirror:
        // ES 3.0 has no mode that mirrors just once, so this repeats like Mirror.
        case TextureWrapMode::MirrorOnce:
            return GL_MIRRORED_REPEAT;
        default:
            return GL_REPEAT;
    }
}

std::string ShaderLog(GLuint obj, bool program) {
    GLint len = 0;
    if (program)
        glGetProgramiv(obj, GL_INFO_LOG_LENGTH, &len);
    else
        glGetShaderiv(obj, GL_INFO_LOG_LENGTH, &len);
    // The length GL reports includes the terminator, and may be 0. The string has one character at
    // least; trailing zeros and newlines are trimmed below.
    std::string log(static_cast<size_t>(len > 0 ? len : 1), '\0');
    if (program)
        glGetProgramInfoLog(obj, len, nullptr, log.data());
    else
        glGetShaderInfoLog(obj, len, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

// Returns 0 with the log in `error` on failure. Otherwise the caller has to delete the shader
// object.
GLuint Compile(GLenum kind, const std::string& src, std::string* error) {
    GLuint s = glCreateShader(kind);
    const char* text = src.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        *error = ShaderLog(s, false);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Devices are told apart by a serial number (a new device may reuse a freed one's address).
std::atomic<uint64_t> nextSerial{1};

// Owns a context and the GL objects made in it. Only the Trash is guarded by a mutex, so the
// device's methods must not run on two threads at once.
class GlesDevice : public RenderDevice {
public:
    GlesDevice(std::unique_ptr<GlContext> ctx, int w, int h) : ctx_(std::move(ctx)), width_(w), height_(h) {}

    ~GlesDevice() override {
        {
            std::lock_guard<std::mutex> lock(trash_->mutex);
            // Done first and under the lock: textures often outlive the device and must stop
            // queueing names for it.
            trash_->deviceAlive = false;
        }
        // Without the context GL calls would reach nothing or another context, so the names are
        // left alone.
        if (!ctx_->MakeCurrent()) return;
        for (auto& [name, p] : programs_)
            if (p.id) glDeleteProgram(p.id);
        GLuint bufs[2] = {vbo_, ibo_};
        glDeleteBuffers(2, bufs);
        glDeleteVertexArrays(1, &vao_);
        glDeleteTextures(1, &white_);
        DeleteScreen();
    }

    // Has to succeed before any other method is used. On failure the partly built device can still
    // be destroyed, since GL ignores the name 0 when deleting.
    bool Init(std::string* error) {
        if (!ctx_->MakeCurrent()) {
            *error = "cannot make the GL context current (" + ctx_->description() + ")";
            return false;
        }
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        // Compares the first 11 characters: "OpenGL ES 3.2 Mesa" passes, "OpenGL ES 2.0" does not.
        if (!version || std::strncmp(version, "OpenGL ES 3", 11) != 0) {
            *error = std::string("OpenGL ES 3 not available (got ") + (version ? version : "no version") + ")";
            return false;
        }
        version_ = version;
        // Read ahead of ResizeScreen, which checks the frame's size against it.
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vbo_);
        glGenBuffers(1, &ibo_);
        // The vertex array records the attribute layout and the index buffer set below, so Draw
        // gets both back with one bind. The GL_ARRAY_BUFFER binding is not part of it, which is
        // why Draw binds vbo_ again.
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(RenderVertex),
                              reinterpret_cast<void*>(offsetof(RenderVertex, position)));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(RenderVertex),
                              reinterpret_cast<void*>(offsetof(RenderVertex, uv)));
        // Colour bytes are normalised: 255 reaches the shader as 1.0.
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(RenderVertex),
                              reinterpret_cast<void*>(offsetof(RenderVertex, color)));
        glGenTextures(1, &white_);
        glBindTexture(GL_TEXTURE_2D, white_);
        // One opaque white pixel stands in for a missing texture, so a shader that multiplies by
        // its sample keeps the other colour unchanged.
        const uint8_t px[4] = {255, 255, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (!ResizeScreen(width_, height_)) {
            *error = "cannot make a " + std::to_string(width_) + "x" + std::to_string(height_) + " frame";
            return false;
        }
        SetTarget(nullptr);
        return true;
    }

    const char* name() const override { return ctx_->offscreenScreen() ? "headless" : "window"; }
    const std::string& version() const { return version_; }
    int screenWidth() const override { return width_; }
    int screenHeight() const override { return height_; }

    // For a window only the stored size changes. Off screen the frame buffer is built again, and
    // its old contents are lost. A size of zero or less, or above the device's limit, is refused
    // and leaves everything as it was.
    bool ResizeScreen(int w, int h) override {
        if (w <= 0 || h <= 0 || w > maxTextureSize_ || h > maxTextureSize_) return false;
        Use();
        width_ = w;
        height_ = h;
        if (!ctx_->offscreenScreen()) return true;
        DeleteScreen();
        glGenFramebuffers(1, &screenFbo_);
        glGenRenderbuffers(1, &screenColor_);
        glBindRenderbuffer(GL_RENDERBUFFER, screenColor_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, screenColor_);
        bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Fresh storage has undefined contents, so the frame starts as opaque black.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        target_ = nullptr;
        // The new frame buffer has not been given a viewport, so the next SetTarget must not be
        // skipped as a repeat.
        bound_ = false;
        return ok;
    }

    // Null selects the screen. A change of target also resets the viewport to the whole of it.
    void SetTarget(RenderTexture* rt) override {
        Use();
        bool windowResized = false;
        if (!rt && !ctx_->offscreenScreen()) {
            int dw = 0, dh = 0;
            ctx_->DrawableSize(dw, dh);
            // The window may have been resized since the last call. Its new size is taken over
            // here and forces a new viewport; a size of 0 is ignored.
            if (dw > 0 && dh > 0 && (dw != width_ || dh != height_)) {
                width_ = dw;
                height_ = dh;
                windowResized = true;
            }
        }
        // Binding the bound target again keeps its viewport.
        bool same = bound_ && rt == target_ && !windowResized &&
                    (!rt || (targetToken_ && targetToken_->alive && rt->gpuRevision == rt->revision() &&
                             dynamic_cast<GlTarget*>(rt->gpu.get())));
        // A new render texture can lie at the address of a destroyed one, so equal pointers are
        // not enough. The token shows that the old object still lives, and the revision that its
        // frame buffer is up to date.
        if (same) return;
        bound_ = true;
        // The target being left may have been drawn to, so its smaller levels are out of date. The
        // token is tested before target_ is followed, as the object may be gone.
        if (target_ && target_ != rt && targetToken_ && targetToken_->alive)
            if (auto* t = dynamic_cast<GlTarget*>(target_->gpu.get())) t->drawnSinceMips = true;
        // Stored ahead of TargetFor, which looks at target_ to decide which frame buffer to bind
        // again.
        target_ = rt;
        targetToken_ = rt ? rt->Token() : nullptr;
        if (rt) {
            GlTarget* t = TargetFor(*rt);
            glBindFramebuffer(GL_FRAMEBUFFER, t ? t->fbo : 0);
            glViewport(0, 0, rt->width(), rt->height());
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, ctx_->offscreenScreen() ? screenFbo_ : 0);
            glViewport(0, 0, width_, height_);
        }
    }

    void SetViewport(Rect px) override {
        Use();
        // GL counts from the bottom-left corner of the target; fractions of a pixel are cut.
        glViewport(static_cast<GLint>(px.x), static_cast<GLint>(px.y), static_cast<GLsizei>(px.width),
                   static_cast<GLsizei>(px.height));
    }

    void Clear(bool color, bool depth, Color c) override {
        Use();
        BindCurrentTarget();
        GLbitfield bits = 0;
        if (color) {
            glClearColor(c.r, c.g, c.b, c.a);
            bits |= GL_COLOR_BUFFER_BIT;
        }
        if (depth) {
            glClearDepthf(1);
            bits |= GL_DEPTH_BUFFER_BIT;
        }
        // A clipped draw leaves the scissor test on, and it would confine the clear to that
        // rectangle. Draw sets the test for itself each time.
        glDisable(GL_SCISSOR_TEST);
        if (bits) glClear(bits);
    }

    // Checks its input before touching GL. A draw with no vertices, a bad index or a shader that
    // failed to build shows nothing and is not counted.
    void Draw(const DrawCommand& cmd) override {
        if (!cmd.vertices || cmd.vertexCount == 0) return;
        // An index past the vertices would make the rasteriser read outside the buffer.
        for (size_t i = 0; cmd.indices && i < cmd.indexCount; ++i)
            if (cmd.indices[i] >= cmd.vertexCount) {
                Log::Error("draw refused: index " + std::to_string(cmd.indices[i]) + " past " +
                           std::to_string(cmd.vertexCount) + " vertices");
                return;
            }
        Use();
        BindCurrentTarget();
        const Material* mat = cmd.material;
        const std::string& shaderName = mat && !mat->shader.empty() ? mat->shader : kDefault;
        Program* prog = ProgramFor(shaderName);
        if (!prog || prog->failed) return;
        glUseProgram(prog->id);
        if (prog->mvp >= 0) glUniformMatrix4fv(prog->mvp, 1, GL_FALSE, cmd.mvp.m);
        // Set again on each draw, because a program keeps its uniform values from one use to the
        // next.
        for (const Uniform& u : prog->uniforms) SetUniform(u, cmd);

        // An override wins over the material, and the material over the fallback.
        auto floatOf = [&](const char* key, float fallback) {
            if (cmd.overrides && cmd.overrides->HasFloat(key)) return cmd.overrides->GetFloat(key);
            if (mat && mat->HasFloat(key)) return mat->GetFloat(key);
            return fallback;
        };
        glEnable(GL_BLEND);
        // The fallbacks 5 and 10 map to source alpha and one minus source alpha, which is ordinary
        // transparency.
        glBlendFunc(BlendCode(floatOf("_BlendSrc", 5)), BlendCode(floatOf("_BlendDst", 10)));
        if (cmd.clip) {
            glEnable(GL_SCISSOR_TEST);
            // GL rejects a negative size and would keep the previous rectangle. Zero instead clips
            // everything away.
            glScissor(static_cast<GLint>(cmd.clipRect.x), static_cast<GLint>(cmd.clipRect.y),
                      static_cast<GLsizei>(cmd.clipRect.width > 0 ? cmd.clipRect.width : 0),
                      static_cast<GLsizei>(cmd.clipRect.height > 0 ? cmd.clipRect.height : 0));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }

        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        size_t vbytes = cmd.vertexCount * sizeof(RenderVertex);
        if (vbytes > vboSize_) {
            // At least doubles, so growing draws do not reallocate each time: from 1000 bytes, a
            // need of 1200 gives 2000 and a need of 5000 gives 5000.
            vboSize_ = std::max(vbytes, vboSize_ * 2);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboSize_), nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vbytes), cmd.vertices);
        GLenum mode = cmd.topology == Topology::TriangleStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
        // Without indices the vertices are drawn in the order given.
        if (cmd.indices && cmd.indexCount) {
            size_t ibytes = cmd.indexCount * sizeof(uint32_t);
            // Grows like the vertex buffer. No bind is needed, as vao_ brought ibo_ with it.
            if (ibytes > iboSize_) {
                iboSize_ = std::max(ibytes, iboSize_ * 2);
                glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(iboSize_), nullptr, GL_STREAM_DRAW);
            }
            glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes), cmd.indices);
            glDrawElements(mode, static_cast<GLsizei>(cmd.indexCount), GL_UNSIGNED_INT, nullptr);
        } else {
            glDrawArrays(mode, 0, static_cast<GLsizei>(cmd.vertexCount));
        }
        ++drawCalls_;
    }

    // Copies a rectangle of the current target into `dest` at (dx, dy). Returns false if the
    // texture is not readable or nothing of the rectangle lies inside both.
    bool ReadPixels(Rect src, Texture2D& dest, int dx, int dy) override {
        if (!dest.isReadable()) return false;
        Use();
        BindCurrentTarget();
        int tw = target_ ? target_->width() : width_, th = target_ ? target_->height() : height_;
        int x0 = static_cast<int>(src.x), y0 = static_cast<int>(src.y);
        int w = static_cast<int>(src.width), h = static_cast<int>(src.height);
        // Keep to the parts that exist in both the target and the texture.
        if (x0 < 0) {
            // What lies left of the target is skipped on both sides: x0 = -3, w = 10, dx = 0
            // become x0 = 0, w = 7, dx = 3.
            dx -= x0;
            w += x0;
            x0 = 0;
        }
        if (y0 < 0) {
            dy -= y0;
            h += y0;
            y0 = 0;
        }
        if (dx < 0) {
            // The reverse case: dx = -2 starts the source two pixels later and makes it two
            // narrower.
            x0 -= dx;
            w += dx;
            dx = 0;
        }
        if (dy < 0) {
            y0 -= dy;
            h += dy;
            dy = 0;
        }
        // The near sides are settled, so only the far edges of target and texture remain to cut
        // the size.
        w = std::min({w, tw - x0, dest.width() - dx});
        h = std::min({h, th - y0, dest.height() - dy});
        if (w <= 0 || h <= 0) return false;
        std::vector<uint8_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        glReadPixels(x0, y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        // Starts from the texture's present pixels, so those outside the rectangle stay. Rows go
        // over as GL gives them, bottom first, without a flip.
        std::vector<uint8_t> px = dest.GetPixels32();
        for (int y = 0; y < h; ++y)
            std::memcpy(px.data() + (static_cast<size_t>(dy + y) * dest.width() + dx) * 4,
                        rows.data() + static_cast<size_t>(y) * w * 4, static_cast<size_t>(w) * 4);
        return dest.SetPixels32(std::move(px));
    }

    void Present() override {
        Use();
        ctx_->SwapBuffers();
    }

private:
    static inline const std::string kDefault = "UI/Default";

    void Use() {
        // The context has to be current before the waiting names are deleted, or the deletes would
        // miss it.
        ctx_->MakeCurrent();
        EmptyTrash();
    }

    void EmptyTrash() {
        std::lock_guard<std::mutex> lock(trash_->mutex);
        if (!trash_->textures.empty())
            glDeleteTextures(static_cast<GLsizei>(trash_->textures.size()), trash_->textures.data());
        if (!trash_->framebuffers.empty())
            glDeleteFramebuffers(static_cast<GLsizei>(trash_->framebuffers.size()), trash_->framebuffers.data());
        if (!trash_->renderbuffers.empty())
            glDeleteRenderbuffers(static_cast<GLsizei>(trash_->renderbuffers.size()), trash_->renderbuffers.data());
        // GL may hand out a deleted name again, so a name left in the list would later delete
        // somebody else's object.
        trash_->textures.clear();
        trash_->framebuffers.clear();
        trash_->renderbuffers.clear();
    }

    void DeleteScreen() {
        if (screenFbo_) glDeleteFramebuffers(1, &screenFbo_);
        if (screenColor_) glDeleteRenderbuffers(1, &screenColor_);
        // Zeroed so that a second call deletes nothing; a window context has no such objects at
        // all.
        screenFbo_ = screenColor_ = 0;
    }

    // The current target may have been resized or destroyed since SetTarget.
    void BindCurrentTarget() {
        // A dead token means that target_ points to a destroyed object and must not be followed.
        // Drawing then goes to the screen, and clearing bound_ makes SetTarget bind it for real.
        if (target_ && (!targetToken_ || !targetToken_->alive)) {
            target_ = nullptr;
            bound_ = false;
            SetTarget(nullptr);
            return;
        }
        if (!target_) return;
        auto* t = dynamic_cast<GlTarget*>(target_->gpu.get());
        // The render texture changed after it was bound, so its frame buffer is made anew and
        // bound in place of the old one.
        if (!t || target_->gpuRevision != target_->revision()) {
            t = TargetFor(*target_);
            glBindFramebuffer(GL_FRAMEBUFFER, t ? t->fbo : 0);
        }
    }

    // Returns the GL side of a render texture, building it if it is missing, belongs to another
    // device or has an old revision. The result is null when it cannot be made.
    GlTarget* TargetFor(RenderTexture& rt) {
        auto* t = dynamic_cast<GlTarget*>(rt.gpu.get());
        if (t && t->device == serial_ && rt.gpuRevision == rt.revision()) return t;
        int w = rt.width(), h = rt.height();
        if (w <= 0 || h <= 0 || w > maxTextureSize_ || h > maxTextureSize_) {
            Log::Error("render texture '" + rt.name + "': size " + std::to_string(w) + "x" + std::to_string(h) +
                       " is not supported");
            rt.gpu.reset();
            rt.gpuRevision = rt.revision();
            return nullptr;
        }
        auto nt = std::make_unique<GlTarget>();
        // Set before any GL name is made: if this function returns early, the destructor of `nt`
        // queues what exists so far.
        nt->trash = trash_;
        nt->device = serial_;
        nt->width = w;
        nt->height = h;
        nt->depthBits = rt.depth();
        nt->mipmap = rt.useMipMap();
        glGenTextures(1, &nt->color);
        glBindTexture(GL_TEXTURE_2D, nt->color);
        // Only reserves storage; the contents are undefined until the clear below.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // GL's default filter expects smaller levels, and without them the texture could not be
        // sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glGenFramebuffers(1, &nt->fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, nt->fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, nt->color, 0);
        if (rt.depth() > 0) {
            glGenRenderbuffers(1, &nt->depth);
            glBindRenderbuffer(GL_RENDERBUFFER, nt->depth);
            // A depth of 24 gets 24 bits, 16 or less gets 16, and 0 has no depth buffer at all.
            glRenderbufferStorage(GL_RENDERBUFFER, rt.depth() > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, nt->depth);
        }
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Log::Error("render texture '" + rt.name + "': the frame buffer is incomplete");
            rt.gpu.reset();
            rt.gpuRevision = rt.revision();
            return nullptr;
        }
        // A scissor rectangle left by an earlier draw would keep part of the new target from being
        // cleared.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 0);
        glClearDepthf(1);
        glClear(GL_COLOR_BUFFER_BIT | (rt.depth() > 0 ? GL_DEPTH_BUFFER_BIT : 0));
        // Replacing the old object runs its destructor, which queues the old names for deletion.
        rt.gpu = std::move(nt);
        rt.gpuRevision = rt.revision();
        // Re-bind what was bound (a target made while another is current).
        auto* made = static_cast<GlTarget*>(rt.gpu.get());
        // BindTexture can get here in the middle of a draw, which must go on into its own target.
        // If `rt` is itself the current target, neither branch runs and its new frame buffer stays
        // bound.
        if (target_ && target_ != &rt) {
            auto* cur = dynamic_cast<GlTarget*>(target_->gpu.get());
            glBindFramebuffer(GL_FRAMEBUFFER, cur ? cur->fbo : 0);
        } else if (!target_) {
            glBindFramebuffer(GL_FRAMEBUFFER, ctx_->offscreenScreen() ? screenFbo_ : 0);
        }
        return made;
    }

    // Binds a texture for sampling on `unit`; the white texture when there is none.
    void BindTexture(int unit, Texture* tex) {
        // Chosen first because TargetFor and Upload bind textures themselves and would otherwise
        // disturb the unit of another sampler.
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        GLuint id = white_;
        if (auto* rt = dynamic_cast<RenderTexture*>(tex)) {
            if (GlTarget* t = TargetFor(*rt)) {
                id = t->color;
                glBindTexture(GL_TEXTURE_2D, id);
                bool mips = t->mipmap;
                // The levels are rebuilt only if the target was drawn to since the last time, and
                // not while it is still being drawn to.
                if (mips && t->drawnSinceMips && rt != target_) {
                    glGenerateMipmap(GL_TEXTURE_2D);
                    t->drawnSinceMips = false;
                }
                ApplySampler(t->filter, t->wrap, rt->filterMode, rt->wrapMode, mips);
                return;
            }
        } else if (auto* t2 = dynamic_cast<Texture2D*>(tex)) {
            if (GlTexture* g = Upload(*t2)) {
                glBindTexture(GL_TEXTURE_2D, g->id);
                ApplySampler(g->filter, g->wrap, t2->filterMode, t2->wrapMode, g->mipmaps);
                return;
            }
        }
        glBindTexture(GL_TEXTURE_2D, id);
    }

    // Works on the texture bound to the active unit. The references lead into its GL record, so
    // settings already in force are not sent again.
    void ApplySampler(int& curFilter, int& curWrap, FilterMode f, TextureWrapMode w, bool mips) {
        int fk = static_cast<int>(f), wk = static_cast<int>(w);
        if (curFilter != fk) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GlFilter(f, mips));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f == FilterMode::Point ? GL_NEAREST : GL_LINEAR);
            curFilter = fk;
        }
        if (curWrap != wk) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GlWrap(w));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GlWrap(w));
            curWrap = wk;
        }
    }

    // Uploads a texture on first use and after a change.
    GlTexture* Upload(Texture2D& tex) {
        auto* g = dynamic_cast<GlTexture*>(tex.gpu.get());
        if (g && g->device == serial_ && tex.gpuRevision == tex.revision()) return g;
        const auto& px = tex.RenderPixels();
        int w = tex.width(), h = tex.height();
        // Demands exactly four bytes per pixel, 16384 for 64 x 64. With fewer, GL would read past
        // the end of the vector.
        if (w <= 0 || h <= 0 || px.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
            // Nothing to upload (empty, or a non-readable copy freed for another device).
            return g && g->device == serial_ ? g : nullptr;
        }
        if (w > maxTextureSize_ || h > maxTextureSize_) {
            Log::Error("texture '" + tex.name + "': " + std::to_string(w) + "x" + std::to_string(h) +
                       " exceeds the device's largest texture (" + std::to_string(maxTextureSize_) + ")");
            tex.gpuRevision = tex.revision();
            return nullptr;
        }
        // On the same device the existing name is used again. Otherwise a new record replaces the
        // old one, whose destructor hands its name to the device that made it.
        if (!g || g->device != serial_) {
            auto ng = std::make_unique<GlTexture>();
            ng->trash = trash_;
            ng->device = serial_;
            glGenTextures(1, &ng->id);
            g = ng.get();
            tex.gpu = std::move(ng);
        }
        glBindTexture(GL_TEXTURE_2D, g->id);
        // Storage of the same size is overwritten in place. A new record has size 0 x 0 and so
        // takes the other branch, which allocates.
        if (g->width == w && g->height == h)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        g->width = w;
        g->height = h;
        // Decided at upload time. If the filter turns to Trilinear later without a new upload, the
        // flag stays false and GlFilter settles for plain linear.
        g->mipmaps = tex.filterMode == FilterMode::Trilinear;
        if (g->mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
        // The right filter depends on whether levels exist, which may just have changed, so both
        // settings are sent again at the next bind.
        g->filter = g->wrap = -1;
        tex.gpuRevision = tex.revision();
        // Comes last: `px` refers to the texture's own pixels, which may be gone after this call.
        tex.ReleasePixelsAfterUpload();
        return g;
    }

    Program* ProgramFor(const std::string& name) {
        const Shader::Source* src = Shader::Find(name);
        if (!src) {
            // The set holds names already reported, so each unknown shader is logged once rather
            // than on every draw.
            if (warned_.insert(name).second)
                Log::Warning("shader '" + name + "' is not registered; drawing with UI/Default");
            return ProgramFor(kDefault);
        }
        auto it = programs_.find(name);
        // Another source under the same name causes a rebuild. Failed programs match here as well,
        // so they are not compiled again.
        if (it != programs_.end() && it->second.source == src) return &it->second;
        // Entries of a std::map do not move, so the returned pointer stays valid when other
        // shaders are added.
        Program& p = programs_[name];
        if (p.id) glDeleteProgram(p.id);
        p = Program{};
        p.source = src;
        std::string error;
        GLuint vs = Compile(GL_VERTEX_SHADER, src->vertex, &error);
        // Skipped after a vertex error, so that `error` keeps the first message.
        GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, src->fragment, &error) : 0;
        if (!vs || !fs) {
            if (vs) glDeleteShader(vs);
            Log::Error("shader '" + name + "' does not compile: " + error);
            p.failed = true;
            return &p;
        }
        p.id = glCreateProgram();
        glAttachShader(p.id, vs);
        glAttachShader(p.id, fs);
        // Slots 0, 1 and 2 match the attribute layout from Init. They take effect only at linking,
        // so they have to be bound before it.
        glBindAttribLocation(p.id, 0, "a_position");
        glBindAttribLocation(p.id, 1, "a_texcoord");
        glBindAttribLocation(p.id, 2, "a_color");
        glLinkProgram(p.id);
        // GL keeps an attached shader until its program is deleted, so both can be given up here,
        // whether linking worked or not.
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
        if (!ok) {
            Log::Error("shader '" + name + "' does not link: " + ShaderLog(p.id, true));
            glDeleteProgram(p.id);
            // Zero tells the destructor and a later rebuild that there is nothing to delete.
            p.id = 0;
            p.failed = true;
            return &p;
        }
        p.mvp = glGetUniformLocation(p.id, "vorn_MVP");
        GLint count = 0;
        glGetProgramiv(p.id, GL_ACTIVE_UNIFORMS, &count);
        int unit = 0;
        // glUniform1i writes to the program in use, so this one must be active while the samplers
        // get their units.
        glUseProgram(p.id);
        for (GLint i = 0; i < count; ++i) {
            char buf[256];
            GLsizei len = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(p.id, static_cast<GLuint>(i), sizeof buf, &len, &size, &type, buf);
            std::string uname(buf, static_cast<size_t>(len));
            // Left out of the list because Draw sets the matrix itself.
            if (uname == "vorn_MVP") continue;
            Uniform u{uname, type, glGetUniformLocation(p.id, buf), -1};
            if (type == GL_SAMPLER_2D) {
                // Samplers are numbered from 0 in the order GL reports them and keep their unit,
                // so a draw only has to bind textures.
                u.unit = unit++;
                glUniform1i(u.location, u.unit);
            }
            p.uniforms.push_back(std::move(u));
        }
        return &p;
    }

    // Looks for a value in the draw's overrides first, then in the material. With neither, numbers
    // are 0 and colours white.
    void SetUniform(const Uniform& u, const DrawCommand& cmd) {
        const Material* mat = cmd.material;
        const PropertySet* o = cmd.overrides;
        switch (u.type) {
            case GL_SAMPLER_2D: {
                Texture* tex = nullptr;
                // The draw's own texture comes before overrides and material, but only for
                // _MainTex. If nothing is found, BindTexture uses the white texture.
                if (cmd.mainTexture && u.name == "_MainTex")
                    tex = cmd.mainTexture;
                else if (o && o->HasTexture(u.name))
                    tex = o->GetTexture(u.name);
                else if (mat)
                    tex = mat->GetTexture(u.name);
                BindTexture(u.unit, tex);
                break;
            }
            case GL_FLOAT: {
                float v = o && o->HasFloat(u.name) ? o->GetFloat(u.name) : mat ? mat->GetFloat(u.name) : 0.0f;
                glUniform1f(u.location, v);
                break;
            }
            case GL_INT: {
                float v = o && o->HasFloat(u.name) ? o->GetFloat(u.name) : mat ? mat->GetFloat(u.name) : 0.0f;
                // Integers are stored as float properties and cut here: 2.7 becomes 2.
                glUniform1i(u.location, static_cast<GLint>(v));
                break;
            }
            case GL_FLOAT_VEC4: {
                Color c = o && o->HasColor(u.name) ? o->GetColor(u.name) : mat ? mat->GetColor(u.name) : Color::White();
                glUniform4f(u.location, c.r, c.g, c.b, c.a);
                break;
            }
            default:
                break;
        }
    }

    std::unique_ptr<GlContext> ctx_;
    uint64_t serial_ = nextSerial++;
    std::shared_ptr<Trash> trash_ = std::make_shared<Trash>();
    int width_, height_;
    GLint maxTextureSize_ = 2048;
    std::string version_;
    GLuint vao_ = 0, vbo_ = 0, ibo_ = 0, white_ = 0;
    size_t vboSize_ = 0, iboSize_ = 0;
    GLuint screenFbo_ = 0, screenColor_ = 0;
    // Not owned; targetToken_ tells whether it may still be followed.
    RenderTexture* target_ = nullptr;
    bool bound_ = false;
    std::shared_ptr<detail::ObjectToken> targetToken_;
    std::map<std::string, Program> programs_;
    std::set<std::string> warned_;
};

}  // namespace

// Takes over the context. On failure the device, and the context with it, is destroyed and null
// returned; `error` may be null.
std::shared_ptr<RenderDevice> CreateGlesDevice(std::unique_ptr<GlContext> context, int width, int height,
                                               std::string* error) {
    std::string err;
    auto dev = std::make_shared<GlesDevice>(std::move(context), width, height);
    if (!dev->Init(&err)) {
        if (error) *error = err;
        return nullptr;
    }
    return dev;
}

}  // namespace vorn
