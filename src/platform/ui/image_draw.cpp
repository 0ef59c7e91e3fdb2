// Vertices of UI images: simple, sliced and filled sprites, raw textures.
#include <algorithm>
#include <cmath>

#include "vorn/gfx/render_texture.h"
#include "vorn/ui/image.h"

namespace vorn {
namespace {

constexpr float kPi = 3.14159265358979323846f;

struct UvRect {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// Without a sprite or texture the full 0..1 range is used. A 32 x 32 sprite at (64, 0) in a 128 x
// 64 texture gives u 0.5..0.75 and v 0..0.5.
UvRect SpriteUv(const Sprite* s) {
    if (!s || !s->texture()) return {};
    float tw = static_cast<float>(s->texture()->width()), th = static_cast<float>(s->texture()->height());
    Rect r = s->rect();
    return {r.x / tw, r.y / th, (r.x + r.width) / tw, (r.y + r.height) / th};
}

// Corners run bottom-left, top-left, top-right, bottom-right, with the texture coordinates in the
// same order.
void AddRect(VertexHelper& vh, Rect r, UvRect uv, Color c) {
    UIVertex q[4] = {{{r.x, r.y, 0}, {uv.u0, uv.v0}, c},
                     {{r.x, r.y + r.height, 0}, {uv.u0, uv.v1}, c},
                     {{r.x + r.width, r.y + r.height, 0}, {uv.u1, uv.v1}, c},
                     {{r.x + r.width, r.y, 0}, {uv.u1, uv.v0}, c}};
    vh.AddQuad(q);
}

// The rectangle shrunk to the sprite's aspect, centred on the pivot.
Rect PreserveAspect(Rect r, const Sprite* s, Vector2 pivot) {
    // Empty sizes are returned unchanged, which also keeps the divisions below from meeting zero.
    if (!s || s->rect().width <= 0 || s->rect().height <= 0 || r.width <= 0 || r.height <= 0) return r;
    float spriteAspect = s->rect().width / s->rect().height, rectAspect = r.width / r.height;
    if (spriteAspect > rectAspect) {
        float h = r.width / spriteAspect;
        r.y += (r.height - h) * pivot.y;
        r.height = h;
    } else {
        float w = r.height * spriteAspect;
        // A square sprite in a 200 x 100 rectangle becomes 100 wide. The spare 100 is split by the
        // pivot: 0.5 moves x by 50, and 0 keeps the left edge.
        r.x += (r.width - w) * pivot.x;
        r.width = w;
    }
    return r;
}

// Draws a 3 x 3 grid in which the corners keep the border size, the edges stretch along one axis
// and the middle along both. The border holds left, bottom, right, top in x, y, z, w.
void Sliced(VertexHelper& vh, Rect r, const Sprite* s, Color c, bool fillCenter) {
    UvRect uv = SpriteUv(s);
    Vector4 b = s ? s->border() : Vector4{};
    float tw = s && s->texture() ? static_cast<float>(s->texture()->width()) : 1;
    float th = s && s->texture() ? static_cast<float>(s->texture()->height()) : 1;
    // Borders larger than the rectangle shrink in proportion.
    float left = b.x, right = b.z, bottom = b.y, top = b.w;
    if (left + right > r.width && left + right > 0) {
        // Borders of 30 and 10 in a width of 20 give k = 0.5, so they become 15 and 5 and the
        // middle column vanishes.
        float k = r.width / (left + right);
        left *= k;
        right *= k;
    }
    if (bottom + top > r.height && bottom + top > 0) {
        float k = r.height / (bottom + top);
        bottom *= k;
        top *= k;
    }
    float xs[4] = {r.x, r.x + left, r.x + r.width - right, r.x + r.width};
    float ys[4] = {r.y, r.y + bottom, r.y + r.height - top, r.y + r.height};
    // Uses the original borders, not the shrunk ones, so a squeezed border still shows its whole
    // part of the texture.
    float us[4] = {uv.u0, uv.u0 + b.x / tw, uv.u1 - b.z / tw, uv.u1};
    float vs[4] = {uv.v0, uv.v0 + b.y / th, uv.v1 - b.w / th, uv.v1};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && j == 1 && !fillCenter) continue;
            Rect cell{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
            if (cell.width <= 0 || cell.height <= 0) continue;
            AddRect(vh, cell, {us[i], vs[j], us[i + 1], vs[j + 1]}, c);
        }
}

// The sprite repeated at its pixel size from the bottom-left; the last row and
// column are cut to the rectangle (at most 64 x 64 tiles, larger tiles beyond).
void Tiled(VertexHelper& vh, Rect r, const Sprite* s, Color c) {
    UvRect uv = SpriteUv(s);
    float tw = s ? s->rect().width : r.width, th = s ? s->rect().height : r.height;
    if (!(tw > 0 && th > 0) || r.width <= 0 || r.height <= 0) return;
    // A 10 wide tile in a 1000 wide rectangle would need 100 columns, so it grows to 15.625 and
    // makes 64.
    tw = std::max(tw, r.width / 64);
    th = std::max(th, r.height / 64);
    // The small margin stops rounding in the repeated additions from producing an extra sliver at
    // the end.
    for (float y = r.y; y < r.y + r.height - 1e-4f; y += th)
        for (float x = r.x; x < r.x + r.width - 1e-4f; x += tw) {
            float w = std::min(tw, r.x + r.width - x), h = std::min(th, r.y + r.height - y);
            // A cut tile shows only its share of the sprite: with tiles 10 wide in a width of 25,
            // the third is 5 wide and uses half the u range.
            UvRect part{uv.u0, uv.v0, uv.u0 + (uv.u1 - uv.u0) * w / tw, uv.v0 + (uv.v1 - uv.v0) * h / th};
            AddRect(vh, {x, y, w, h}, part, c);
        }
}

// A point of the rectangle as texture coordinates.
Vector2 UvAt(Rect r, UvRect uv, float x, float y) {
    float fx = r.width > 0 ? (x - r.x) / r.width : 0, fy = r.height > 0 ? (y - r.y) / r.height : 0;
    return {uv.u0 + (uv.u1 - uv.u0) * fx, uv.v0 + (uv.v1 - uv.v0) * fy};
}

// Where a ray from `c` at angle `a` leaves the rectangle.
Vector2 RayToEdge(Rect r, Vector2 c, float a) {
    float dx = std::cos(a), dy = std::sin(a);
    // Each axis is tested only against the side the ray heads for, and the nearest crossing wins.
    // The 1e-6 margins matter because the cosine of a rounded right angle is not quite 0; without
    // them, a ray running along an edge could stop on that edge at distance 0.
    float t = 1e30f;
    if (dx > 1e-6f) t = std::min(t, (r.x + r.width - c.x) / dx);
    if (dx < -1e-6f) t = std::min(t, (r.x - c.x) / dx);
    if (dy > 1e-6f) t = std::min(t, (r.y + r.height - c.y) / dy);
    if (dy < -1e-6f) t = std::min(t, (r.y - c.y) / dy);
    // With no usable crossing the point stays at c.
    if (t > 1e29f || t < 0) t = 0;
    return {c.x + dx * t, c.y + dy * t};
}

// Builds a triangle fan around the middle, an edge midpoint or a corner of the rectangle,
// depending on the method. The rim points are where the sweep's rays leave the rectangle.
void Radial(VertexHelper& vh, Rect r, UvRect uv, Color col, Image::FillMethod method, int origin, bool clockwise,
            float amount) {
    float total, start;
    Vector2 c;
    float cx = r.x + r.width * 0.5f, cy = r.y + r.height * 0.5f, x1 = r.x + r.width, y1 = r.y + r.height;
    // Wraps any integer into 0..3, so -1 becomes 3 and the tables below stay in range.
    origin = ((origin % 4) + 4) % 4;
    if (method == Image::FillMethod::Radial360) {
        total = 2 * kPi;
        const float starts[4] = {-kPi / 2, kPi, kPi / 2, 0};  // bottom, left, top, right
        start = starts[origin];
        c = {cx, cy};
    } else if (method == Image::FillMethod::Radial180) {
        total = kPi;
        const Vector2 centres[4] = {{cx, r.y}, {r.x, cy}, {cx, y1}, {x1, cy}};
        // These angles, like the Radial90 ones, start a clockwise sweep. From the bottom midpoint
        // it begins at pi, pointing left, and passes over the top to 0.
        const float starts[4] = {kPi, kPi / 2, 0, -kPi / 2};
        c = centres[origin];
        start = starts[origin];
    } else {
        total = kPi / 2;
        const Vector2 centres[4] = {{r.x, r.y}, {r.x, y1}, {x1, y1}, {x1, r.y}};
        const float starts[4] = {kPi / 2, 0, -kPi / 2, kPi};
        c = centres[origin];
        start = starts[origin];
    }
    float span = total * std::clamp(amount, 0.0f, 1.0f);
    if (span <= 0) return;
    float dir = clockwise ? -1.0f : 1.0f;
    // A bottom half sweep then starts at pi - pi = 0 and rises to pi, covering the same half. A
    // full circle has no other end and keeps its start.
    if (!clockwise && method != Image::FillMethod::Radial360) start -= total;  // from the other end
    // Angles along the sweep: its ends and every corner in between.
    std::vector<float> steps{0, span};
    const Vector2 corners[4] = {{r.x, r.y}, {r.x, y1}, {x1, y1}, {x1, r.y}};
    for (const Vector2& k : corners) {
        // A corner that is itself the centre has no direction.
        if (std::fabs(k.x - c.x) < 1e-4f && std::fabs(k.y - c.y) < 1e-4f) continue;
        float a = std::atan2(k.y - c.y, k.x - c.x);
        float s = std::fmod((a - start) * dir, 2 * kPi);
        // fmod keeps the sign. Clockwise from -pi/2, a corner at pi/4 gives -3pi/4, which becomes
        // 5pi/4.
        if (s < 0) s += 2 * kPi;
        // Corners that coincide with an end of the sweep are dropped, as they would only add empty
        // triangles.
        if (s > 1e-5f && s < span - 1e-5f) steps.push_back(s);
    }
    std::sort(steps.begin(), steps.end());
    // Read before adding the centre, so the indices are right even if the helper already holds
    // vertices.
    int centre = vh.currentVertCount();
    vh.AddVert({c.x, c.y, 0}, col, UvAt(r, uv, c.x, c.y));
    for (float s : steps) {
        Vector2 p = RayToEdge(r, c, start + dir * s);
        vh.AddVert({p.x, p.y, 0}, col, UvAt(r, uv, p.x, p.y));
    }
    // Rim vertices directly follow the centre. A full circle on a square has two ends and four
    // corners, so six rim points and five triangles.
    for (int i = 1; i < static_cast<int>(steps.size()); ++i) vh.AddTriangle(centre, centre + i, centre + i + 1);
}

}  // namespace

Texture* Image::mainTexture() const {
    Sprite* s = sprite.get();
    return s ? s->texture() : nullptr;
}

// A sliced image without borders falls through to the plain quad. preserveAspect applies to filled
// and plain images, while sliced and tiled ones always cover the whole rectangle.
void Image::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Rect r = rt->rect();
    Sprite* s = sprite.get();
    UvRect uv = SpriteUv(s);
    switch (type) {
        case Type::Sliced:
            if (s && (s->border().x > 0 || s->border().y > 0 || s->border().z > 0 || s->border().w > 0)) {
                Sliced(vh, r, s, color, fillCenter);
                return;
            }
            break;
        case Type::Tiled:
            Tiled(vh, r, s, color);
            return;
        case Type::Filled: {
            if (preserveAspect) r = PreserveAspect(r, s, rt->pivot);
            float f = std::clamp(fillAmount, 0.0f, 1.0f);
            // Nothing is drawn at zero fill, leaving the mesh empty after the Clear above.
            if (f <= 0) return;
            if (fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical) {
                bool h = fillMethod == FillMethod::Horizontal;
                Rect part = r;
                UvRect pu = uv;
                if (h) {
                    part.width = r.width * f;
                    if (fillOrigin == 1) part.x = r.x + r.width - part.width;
                    // The texture range is cut by the same share as the rectangle, so the picture
                    // is uncovered rather than squeezed. A fill of 0.25 with origin 1 on u 0..1
                    // shows 0.75..1.
                    pu.u0 = uv.u0 + (uv.u1 - uv.u0) * (part.x - r.x) / (r.width > 0 ? r.width : 1);
                    pu.u1 = uv.u0 + (uv.u1 - uv.u0) * (part.x + part.width - r.x) / (r.width > 0 ? r.width : 1);
                } else {
                    part.height = r.height * f;
                    if (fillOrigin == 1) part.y = r.y + r.height - part.height;
                    pu.v0 = uv.v0 + (uv.v1 - uv.v0) * (part.y - r.y) / (r.height > 0 ? r.height : 1);
                    pu.v1 = uv.v0 + (uv.v1 - uv.v0) * (part.y + part.height - r.y) / (r.height > 0 ? r.height : 1);
                }
                AddRect(vh, part, pu, color);
            } else {
                Radial(vh, r, uv, color, fillMethod, fillOrigin, fillClockwise, f);
            }
            return;
        }
        default:
            break;
    }
    if (preserveAspect) r = PreserveAspect(r, s, rt->pivot);
    AddRect(vh, r, uv, color);
}

// Gives null when the held object is not a Texture.
Texture* RawImage::mainTexture() const { return dynamic_cast<Texture*>(texture.get()); }

void RawImage::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    RectTransform* rt = rectTransform();
    if (!rt) return;
    // uvRect is passed on without clamping, so it may reach outside 0..1.
    AddRect(vh, rt->rect(), {uvRect.x, uvRect.y, uvRect.x + uvRect.width, uvRect.y + uvRect.height}, color);
}

}  // namespace vorn
