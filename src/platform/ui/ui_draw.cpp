// Canvas drawing: root screen-space canvases laid over the screen, every
// graphic's vertices into the batcher in sorting order (sorting layer, the
// canvas's order, hierarchy order) with group alpha and mask clipping.
#include <algorithm>
#include <cmath>

#include "platform/gfx/batcher.h"
#include "vorn/gfx/camera.h"
#include "vorn/ui/canvas.h"
#include "vorn/ui/canvas_group.h"
#include "vorn/ui/graphic.h"

namespace vorn {
namespace {

// One enabled graphic with its sort keys and the alpha and clipping inherited on the way down;
// clipWorld counts only while clip is set.
struct UiItem {
    int layer, order;
    size_t index;
    Graphic* graphic;
    float alpha;
    bool clip;
    Rect clipWorld;  // in the canvas's world space (min corner, size)
};

// Held in the engine's state so the buffers can be reused from one draw to the next.
struct DrawScratch {
    VertexHelper vh;
    std::vector<UiItem> items;
};

// Transforms all four corners, because under rotation any of them can be the outermost. The result
// is the axis-aligned bounds: a 10 by 10 square turned by 45 degrees gives about 14.1 by 14.1.
Rect WorldRectOf(RectTransform* rt) {
    Rect r = rt->rect();
    Matrix4x4 m = LocalToWorldMatrix(rt);
    Vector3 a = m.MultiplyPoint3x4({r.x, r.y, 0}), b = m.MultiplyPoint3x4({r.x + r.width, r.y + r.height, 0});
    Vector3 c = m.MultiplyPoint3x4({r.x, r.y + r.height, 0}), d = m.MultiplyPoint3x4({r.x + r.width, r.y, 0});
    float x0 = std::min({a.x, b.x, c.x, d.x}), x1 = std::max({a.x, b.x, c.x, d.x});
    float y0 = std::min({a.y, b.y, c.y, d.y}), y1 = std::max({a.y, b.y, c.y, d.y});
    return {x0, y0, x1 - x0, y1 - y0};
}

// Rectangles that do not meet give size 0 instead of a negative one: x spans 0 to 10 and 20 to 30
// give x 20, width 0.
Rect Intersect(Rect a, Rect b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Walks depth first, parent before children, and index numbers the graphics in that order. Alpha
// and clipping go by value, so they reach descendants but not siblings. An inactive object ends
// its whole branch.
void CollectGraphics(Transform* t, float alpha, bool clip, Rect clipRect, std::vector<UiItem>& out, size_t& index) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    // Nested groups multiply: 0.5 inside 0.5 gives 0.25.
    if (auto* g = go->GetComponent<CanvasGroup>()) alpha *= g->alpha;
    if (auto* m = go->GetComponent<RectMask2D>(); m && m->enabled() && go->rectTransform()) {
        Rect r = WorldRectOf(go->rectTransform());
        // A mask inside a mask can only narrow the area. As this comes before the graphics are
        // collected, the mask also clips those on its own object.
        clipRect = clip ? Intersect(clipRect, r) : r;
        clip = true;
    }
    for (Graphic* g : go->GetComponents<Graphic>())
        if (g->enabled()) {
            Canvas* c = Canvas::Of(t);
            out.push_back({c ? SortingLayerValue(c->sortingLayerName) : 0, c ? c->EffectiveSortingOrder() : 0, index++,
                           g, alpha, clip, clipRect});
        }
    for (Transform* child : t->children()) CollectGraphics(child, alpha, clip, clipRect, out, index);
}

// The root canvases that `camera` draws (null: the overlays).
bool DrawnBy(Canvas* c, Camera* camera) {
    switch (c->renderMode) {
        case RenderMode::ScreenSpaceOverlay:
            return camera == nullptr;
        case RenderMode::ScreenSpaceCamera:
            // A camera canvas with no camera set is drawn in the overlay pass, where camera is
            // null.
            return c->worldCamera ? c->worldCamera.get() == camera : camera == nullptr;
        case RenderMode::WorldSpace:
            // Layer 5 tests bit value 32 of the culling mask; & 31 keeps the shift within the
            // width of the type. The overlay pass draws no world canvases.
            return camera && (camera->cullingMask & (1u << (static_cast<unsigned>(c->gameObject()->layer) & 31u)));
    }
    return false;
}

void FindRootCanvases(Transform* t, std::vector<Canvas*>& out) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    // A disabled canvas does not stop the search, so an enabled one below it can become a root.
    if (auto* c = go->GetComponent<Canvas>(); c && c->enabled()) {
        out.push_back(c);
        return;  // nested canvases draw with their root
    }
    for (Transform* child : t->children()) FindRootCanvases(child, out);
}

bool ScreenSpace(const Canvas* c, Camera* camera) {
    return c->renderMode == RenderMode::ScreenSpaceOverlay || (c->renderMode == RenderMode::ScreenSpaceCamera);
}

// The clip rectangle in target pixels: world corners through the matrix to the viewport.
Rect ToPixels(Rect world, const Matrix4x4& mvp, Rect viewport) {
    Vector3 a = mvp.MultiplyPoint({world.x, world.y, 0});
    Vector3 b = mvp.MultiplyPoint({world.x + world.width, world.y + world.height, 0});
    // Maps -1..1 to the viewport: 0 in a viewport at x 100 and 800 wide lands on 500.
    float x0 = viewport.x + (std::min(a.x, b.x) + 1) * 0.5f * viewport.width;
    float x1 = viewport.x + (std::max(a.x, b.x) + 1) * 0.5f * viewport.width;
    float y0 = viewport.y + (std::min(a.y, b.y) + 1) * 0.5f * viewport.height;
    float y1 = viewport.y + (std::max(a.y, b.y) + 1) * 0.5f * viewport.height;
    x0 = std::round(x0);
    y0 = std::round(y0);
    // The size comes from the rounded edges, not from rounding the size, so areas sharing an edge
    // still meet: 10.4 to 20.6 becomes x 10, width 11.
    return {x0, y0, std::round(x1) - x0, std::round(y1) - y0};
}

}  // namespace

// Gives root screen canvases a transform in which one world unit is one pixel, the coordinates
// DrawCanvases assumes for its screen matrix. A 1920 by 1080 area with factor 2 gets size 960 by
// 540, scale 2 and its centre at 960, 540.
void LayoutScreenCanvases(Engine& e) {
    std::vector<Canvas*> roots;
    for (GameObject* root : e.RootObjects()) FindRootCanvases(root->transform(), roots);
    for (Canvas* c : roots) {
        if (c->renderMode == RenderMode::WorldSpace) continue;
        RectTransform* rt = c->rectTransform();
        if (!rt) continue;
        // Over the screen, or over the viewport of the canvas's camera.
        Rect area{0, 0, static_cast<float>(e.app().screenWidth), static_cast<float>(e.app().screenHeight)};
        if (c->renderMode == RenderMode::ScreenSpaceCamera && c->worldCamera) area = c->worldCamera->pixelRect();
        float w = area.width, h = area.height;
        float s = 1;
        if (auto* scaler = c->gameObject()->GetComponent<CanvasScaler>()) s = scaler->FactorFor(w, h);
        // Written as a negation so that NaN is caught along with zero and negative factors, before
        // the divisions below.
        if (!(s > 0)) s = 1;
        c->scaleFactor = s;
        rt->SetLocalPosition({area.x + w * 0.5f, area.y + h * 0.5f, 0});
        rt->SetLocalRotation(Quaternion::Identity());
        rt->SetLocalScale({s, s, 1});
        rt->sizeDelta = {w / s, h / s};
        rt->pivot = {0.5f, 0.5f};
    }
}

// Draws one pass: the canvases of the given camera, or the overlays when it is null. Graphics are
// collected from the matching roots, sorted, and turned into vertices one by one in that order.
void DrawCanvases(Engine& e, Batcher& batch, Camera* camera) {
    auto& scratch = e.State<DrawScratch>();
    std::vector<Canvas*> roots;
    for (GameObject* root : e.RootObjects()) FindRootCanvases(root->transform(), roots);
    std::vector<UiItem>& items = scratch.items;
    items.clear();
    size_t index = 0;
    for (Canvas* c : roots)
        if (DrawnBy(c, camera)) CollectGraphics(c->transform(), 1.0f, false, {}, items, index);
    if (items.empty()) return;
    std::stable_sort(items.begin(), items.end(), [](const UiItem& a, const UiItem& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        // The index runs on across all roots, so equal layers and orders fall back to hierarchy
        // order.
        return a.index < b.index;
    });

    RenderDevice& dev = batch.device();
    Matrix4x4 worldMvp = camera ? camera->projectionMatrix() * camera->worldToCameraMatrix() : Matrix4x4{};
    // Screen-space canvases of a camera draw in pixels of the camera's target (its texture or the screen).
    float tw = camera ? static_cast<float>(camera->targetWidth()) : static_cast<float>(dev.screenWidth());
    float th = camera ? static_cast<float>(camera->targetHeight()) : static_cast<float>(dev.screenHeight());
    // World units equal pixels here, with the origin at the bottom left.
    Matrix4x4 screenMvp = Matrix4x4::Ortho(0, tw, 0, th, -1000, 1000);
    Rect screenViewport{0, 0, tw, th};
    // Starting at -1 makes the first item set the matrix, whichever space it is in.
    int current = -1;  // 0 screen, 1 world
    for (const UiItem& it : items) {
        Canvas* canvas = Canvas::Of(it.graphic->transform());
        bool screen = !camera || (canvas && ScreenSpace(canvas->rootCanvas(), camera));
        const Matrix4x4& mvp = screen ? screenMvp : worldMvp;
        if (current != (screen ? 0 : 1)) {
            batch.Flush();  // what is pending draws in the viewport it was made for
            if (camera) dev.SetViewport(screen ? screenViewport : camera->pixelRect());
            batch.SetMatrix(mvp);
            current = screen ? 0 : 1;
        }
        Graphic* g = it.graphic;
        scratch.vh.Clear();
        g->OnPopulateMesh(scratch.vh);
        const auto& verts = scratch.vh.vertices();
        const auto& idx = scratch.vh.indices();
        if (verts.empty() || idx.empty() || it.alpha <= 0) continue;
        Rect clipPx;
        if (it.clip) {
            Rect vp = screen ? screenViewport : (camera ? camera->pixelRect() : screenViewport);
            clipPx = ToPixels(it.clipWorld, mvp, vp);
            // An area clipped to nothing is dropped before the batch is touched.
            if (clipPx.width <= 0 || clipPx.height <= 0) continue;
        }
        // Vertices are brought to world space here, so the batch matrix changes only between
        // screen and world items, not for each graphic.
        Matrix4x4 m = LocalToWorldMatrix(g->transform());
        uint32_t base = batch.Begin(g->material.get(), g->mainTexture(), nullptr, it.clip, clipPx);
        for (const UIVertex& v : verts) {
            Color c = v.color;
            c.a *= it.alpha;
            batch.Vertex({m.MultiplyPoint3x4(v.position), v.uv, Color32::From(c)});
        }
        const int n = static_cast<int>(verts.size());
        for (size_t t = 0; t + 2 < idx.size(); t += 3) {  // whole triangles only
            int a = idx[t], b = idx[t + 1], c = idx[t + 2];
            // The batch also holds other graphics' vertices, so an index outside this graphic's
            // own range would join up with theirs.
            if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
            batch.Index(base + static_cast<uint32_t>(a));
            batch.Index(base + static_cast<uint32_t>(b));
            batch.Index(base + static_cast<uint32_t>(c));
        }
    }
    batch.Flush();
    // Screen items may have widened the viewport to the whole target; later drawing for this
    // camera gets its own back.
    if (camera) dev.SetViewport(camera->pixelRect());
}

}  // namespace vorn
