#pragma once
// Immediate drawing into the active render target of the current engine.
// `GL` keeps a projection and a model-view matrix with a save stack and draws
// triangles, strips and quads with per-vertex colour and texture coordinates
// through the material of the last `SetPass`. `Graphics` draws textures into
// rectangles and copies whole targets (blit).
#include "vorn/core/export.h"
#include "vorn/core/math.h"
#include "vorn/gfx/material.h"
#include "vorn/gfx/matrix.h"
#include "vorn/gfx/render_texture.h"
#include "vorn/gfx/texture.h"

namespace vorn {

class VORN_API GL {
public:
    enum Mode { TRIANGLES = 4, TRIANGLE_STRIP = 5, QUADS = 7 };

    static void PushMatrix();  // saves projection and model-view
    static void PopMatrix();
    // The pixel projection of the active target: x from 0 at the left to its
    // width, y from 0 at the top to its height; model-view reset.
    static void LoadPixelMatrix();
    static void LoadPixelMatrix(float left, float right, float bottom, float top);
    // 0..1 on both axes, y up.
    static void LoadOrtho();
    static void LoadIdentity();
    static void LoadProjectionMatrix(const Matrix4x4& m);
    static void MultMatrix(const Matrix4x4& m);
    static Matrix4x4 projection();
    static Matrix4x4 modelview();

    // The material of the following Begin/End (null: "UI/Default"). False when
    // its shader cannot be used.
    static bool SetPass(const Material* material);
    static void Begin(Mode mode);
    static void TexCoord2(float u, float v);
    static void Color(vorn::Color c);
    static void Vertex3(float x, float y, float z);
    static void Vertex(Vector3 v) { Vertex3(v.x, v.y, v.z); }
    static void End();

    // Clears the active target.
    static void Clear(bool clearDepth, bool clearColor, vorn::Color background);
    // Pixels of the active target, from its bottom-left.
    static void Viewport(Rect pixels);
};

class VORN_API Graphics {
public:
    // Draws the whole texture over a rectangle of the current projection
    // (the texture's top row at the rectangle's upper edge on screen), tinted
    // by `color`, through `material` (null: "UI/Default"); `texture` becomes its "_MainTex".
    static void DrawTexture(Rect rect, Texture* texture, const Material* material = nullptr,
                            vorn::Color color = vorn::Color::White());
    // Copies all of `source` over all of `dest` (null: the screen), scaled,
    // through `material` (null: a plain copy that replaces the pixels).
    // The active target and the matrices are kept.
    static void Blit(Texture* source, RenderTexture* dest, const Material* material = nullptr);
    static void SetRenderTarget(RenderTexture* rt) { RenderTexture::SetActive(rt); }
};

}  // namespace vorn
