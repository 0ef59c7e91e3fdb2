// Immediate drawing (GL, Graphics) on the current engine's active target.
#include "vorn/gfx/graphics.h"

#include "platform/gfx/graphics_state.h"
#include "vorn/core/log.h"

namespace vorn {
namespace {

GraphicsState& G() { return Gfx(Engine::Current()); }

// The device with the active target bound (a destroyed target falls back to the screen).
RenderDevice& Bound(GraphicsState& g) {
    // The target is handed to the device again on each call, so code that changes g.active needs
    // no bind of its own before drawing through here.
    Engine& e = Engine::Current();
    RenderDevice& dev = DeviceFor(e);
    dev.SetTarget(g.active.get());
    return dev;
}

Matrix4x4 PixelMatrix(float l, float r, float b, float t) { return Matrix4x4::Ortho(l, r, b, t, -1, 100); }

}  // namespace

void GL::PushMatrix() {
    GraphicsState& g = G();
    g.stack.emplace_back(g.projection, g.modelview);
}

void GL::PopMatrix() {
    GraphicsState& g = G();
    // A pop without a matching push leaves both matrices as they are.
    if (g.stack.empty()) return;
    g.projection = g.stack.back().first;
    g.modelview = g.stack.back().second;
    g.stack.pop_back();
}

void GL::LoadPixelMatrix() {
    Engine& e = Engine::Current();
    // Bottom is the height and top is 0, so y grows downwards: on a 640x480 target, (0, 0) is the
    // top left corner and (640, 480) the bottom right.
    LoadPixelMatrix(0, static_cast<float>(ActiveTargetWidth(e)), static_cast<float>(ActiveTargetHeight(e)), 0);
}

void GL::LoadPixelMatrix(float left, float right, float bottom, float top) {
    GraphicsState& g = G();
    g.projection = PixelMatrix(left, right, bottom, top);
    g.modelview = Matrix4x4::Identity();
}

// Goes through LoadPixelMatrix, so the modelview is reset to identity as well as the projection.
void GL::LoadOrtho() { LoadPixelMatrix(0, 1, 0, 1); }
void GL::LoadIdentity() { G().modelview = Matrix4x4::Identity(); }
void GL::LoadProjectionMatrix(const Matrix4x4& m) { G().projection = m; }
void GL::MultMatrix(const Matrix4x4& m) {
    GraphicsState& g = G();
    // Multiplied on the right, so m acts on the vertices before the transforms already loaded.
    g.modelview = g.modelview * m;
}
Matrix4x4 GL::projection() { return G().projection; }
Matrix4x4 GL::modelview() { return G().modelview; }

bool GL::SetPass(const Material* material) {
    GraphicsState& g = G();
    g.pass = material;
    // The pointer alone can't tell whether the material still exists when End runs; the token kept
    // beside it can. The pass is stored even when the result is false.
    g.passToken = material ? material->Token() : nullptr;
    return !material || material->shader.empty() || Shader::Exists(material->shader);
}

void GL::Begin(Mode mode) {
    GraphicsState& g = G();
    g.inBegin = true;
    g.mode = mode;
    // Drops vertices left from a block that was never ended. The uv and colour are reset too, so
    // TexCoord2 and Color must be called after Begin to have an effect.
    g.verts.clear();
    g.uv = {0, 0};
    g.color = Color32{};
}

void GL::TexCoord2(float u, float v) { G().uv = {u, v}; }
void GL::Color(vorn::Color c) { G().color = Color32::From(c); }

void GL::Vertex3(float x, float y, float z) {
    GraphicsState& g = G();
    if (!g.inBegin) return;
    // Each vertex takes the uv and colour current at this moment, so those must be set before the
    // vertex they belong to.
    g.verts.push_back({{x, y, z}, g.uv, g.color});
}

void GL::End() {
    GraphicsState& g = G();
    if (!g.inBegin) return;
    g.inBegin = false;
    if (g.verts.empty()) return;
    DrawCommand cmd;
    cmd.vertices = g.verts.data();
    cmd.vertexCount = g.verts.size();
    // A material destroyed since SetPass is replaced by null, so its stale pointer is not passed
    // on.
    cmd.material = g.passToken && g.passToken->alive ? g.pass : nullptr;
    cmd.mvp = g.projection * g.modelview;
    if (g.mode == TRIANGLE_STRIP) {
        cmd.topology = Topology::TriangleStrip;
    } else if (g.mode == QUADS) {
        // Each four vertices a, b, c, d make the triangles (a, b, c) and (c, d, a).
        g.indices.clear();
        // Leftover vertices that don't fill a quad are ignored: 10 vertices give two quads and 12
        // indices.
        for (uint32_t q = 0; q + 3 < g.verts.size(); q += 4)
            for (uint32_t k : {0u, 1u, 2u, 2u, 3u, 0u}) g.indices.push_back(q + k);
        if (g.indices.empty()) return;
        cmd.indices = g.indices.data();
        cmd.indexCount = g.indices.size();
    } else {
        // Cuts off an unfinished last triangle: 8 vertices are drawn as 6.
        cmd.vertexCount -= cmd.vertexCount % 3;
    }
    Bound(g).Draw(cmd);
}

void GL::Clear(bool clearDepth, bool clearColor, vorn::Color background) {
    GraphicsState& g = G();
    Bound(g).Clear(clearColor, clearDepth, background);
}

void GL::Viewport(Rect pixels) {
    GraphicsState& g = G();
    Bound(g).SetViewport(pixels);
}

void Graphics::DrawTexture(Rect r, Texture* texture, const Material* material, vorn::Color color) {
    GraphicsState& g = G();
    Matrix4x4 mvp = g.projection * g.modelview;
    // The texture's top row goes to whichever edge of the rectangle is higher on screen.
    float yTop = mvp.MultiplyPoint({r.x, r.y, 0}).y, yBottom = mvp.MultiplyPoint({r.x, r.y + r.height, 0}).y;
    // Comparing transformed heights keeps the image upright under either y direction. With y
    // growing downwards the edge at r.y is the higher one and gets v = 1; after LoadOrtho it is
    // the lower one and gets v = 0.
    float vAtY = yTop >= yBottom ? 1.0f : 0.0f, vAtY2 = 1.0f - vAtY;
    Color32 c = Color32::From(color);
    RenderVertex v[4] = {{{r.x, r.y, 0}, {0, vAtY}, c},
                         {{r.x, r.y + r.height, 0}, {0, vAtY2}, c},
                         {{r.x + r.width, r.y + r.height, 0}, {1, vAtY2}, c},
                         {{r.x + r.width, r.y, 0}, {1, vAtY}, c}};
    static const uint32_t idx[6] = {0, 1, 2, 2, 3, 0};
    DrawCommand cmd;
    cmd.vertices = v;
    cmd.vertexCount = 4;
    cmd.indices = idx;
    cmd.indexCount = 6;
    cmd.material = material;
    cmd.mainTexture = texture;
    cmd.mvp = mvp;
    if (!texture) {
        // A missing texture draws nothing rather than a white rectangle.
        return;
    }
    Bound(g).Draw(cmd);
}

void Graphics::Blit(Texture* source, RenderTexture* dest, const Material* material) {
    if (!source) return;
    Engine& e = Engine::Current();
    GraphicsState& g = Gfx(e);
    Ref<RenderTexture> keep = g.active;
    // Must come before LoadPixelMatrix, which overwrites both the projection and the modelview.
    GL::PushMatrix();
    g.active = dest;
    GL::LoadPixelMatrix(0, 1, 0, 1);
    // Built on the first Blit and shared by later ones; used when the caller passes no material.
    static const Material* copy = [] {
        auto* m = new Material("Unlit/Texture");  // lives as long as the process
        m->SetFloat("_BlendSrc", 1);
        m->SetFloat("_BlendDst", 0);
        return m;
    }();
    // Has to follow the change of g.active, since Bound binds whatever target is active at that
    // time.
    RenderDevice& dev = Bound(g);
    // A null dest means the screen, and the viewport is widened to all of it so the unit rectangle
    // drawn below covers the whole screen.
    if (!dest) dev.SetViewport({0, 0, static_cast<float>(dev.screenWidth()), static_cast<float>(dev.screenHeight())});
    DrawTexture({0, 0, 1, 1}, source, material ? material : copy);
    g.active = keep;
    GL::PopMatrix();
    // Restoring g.active does not reach the device until the next Bound call, so the former target
    // is bound here at once.
    dev.SetTarget(keep.get());
}

}  // namespace vorn
