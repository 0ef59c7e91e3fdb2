// The draw phase: every camera in depth order draws the sprites and meshes of
// its culling mask sorted by sorting layer, sorting order and hierarchy
// order, then its canvases; the screen-space overlay canvases come last.
#include <algorithm>

#include "platform/gfx/batcher.h"
#include "platform/gfx/graphics_state.h"
#include "vorn/gfx/camera.h"
#include "vorn/gfx/line_renderer.h"
#include "vorn/gfx/mesh.h"
#include "vorn/gfx/sprite_renderer.h"

namespace vorn {
namespace {

// List position is the drawing order, and "Default" is always present.
struct SortingLayerTable {
    std::vector<std::string> names{"Default"};
};

// Sort key and renderer for one drawable; index is its place in the hierarchy walk and settles
// ties.
struct Item {
    int layer, order;
    size_t index;
    Renderer* renderer;
};

// Walks depth first, with parents before children. An inactive object cuts off its whole subtree,
// but one outside the mask loses only its own renderers and its children are still visited. The
// index runs on across roots.
void Collect(Transform* t, uint32_t mask, std::vector<Item>& out, size_t& index) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    // Masking with 31 keeps the shift within the 32-bit mask: layer 35 tests bit 3.
    if (mask & (1u << (static_cast<unsigned>(go->layer) & 31u)))
        for (Renderer* r : go->GetComponents<Renderer>())
            if (r->enabled()) out.push_back({SortingLayerValue(r->sortingLayerName), r->sortingOrder, index++, r});
    for (Transform* c : t->children()) Collect(c, mask, out, index);
}

// Transforms the corners to world space here, so the batch needs only the camera's matrix. A 64x32
// rect at 32 pixels per unit with pivot (0.5, 0.5) makes a 2 by 1 quad starting at (-1, -0.5).
void DrawSprite(SpriteRenderer& sr, Batcher& batch) {
    Sprite* s = sr.sprite.get();
    if (!s || !s->texture()) return;
    Texture2D* tex = s->texture();
    Rect r = s->rect();
    float ppu = s->pixelsPerUnit();
    float w = r.width / ppu, h = r.height / ppu;
    float x0 = -s->pivot().x * w, y0 = -s->pivot().y * h;
    float tw = static_cast<float>(tex->width()), th = static_cast<float>(tex->height());
    float u0 = r.x / tw, u1 = (r.x + r.width) / tw, v0 = r.y / th, v1 = (r.y + r.height) / th;
    // Flipping swaps texture coordinates, not corners, so the image is mirrored while the quad
    // stays where it is.
    if (sr.flipX) std::swap(u0, u1);
    if (sr.flipY) std::swap(v0, v1);
    Matrix4x4 m = LocalToWorldMatrix(sr.transform());
    Color32 c = Color32::From(sr.color);
    const PropertySet* block = sr.propertyBlock.empty() ? nullptr : &sr.propertyBlock;
    uint32_t base = batch.Begin(sr.sharedMaterial(), tex, block, false, {});
    batch.Vertex({m.MultiplyPoint3x4({x0, y0 + h, 0}), {u0, v1}, c});
    batch.Vertex({m.MultiplyPoint3x4({x0, y0, 0}), {u0, v0}, c});
    batch.Vertex({m.MultiplyPoint3x4({x0 + w, y0, 0}), {u1, v0}, c});
    batch.Vertex({m.MultiplyPoint3x4({x0 + w, y0 + h, 0}), {u1, v1}, c});
    batch.Quad(base);
}

// Each non-empty submesh is sent under its own material, together with all the mesh's vertices,
// because its indices count from the start of the whole mesh.
void DrawMeshOf(Renderer& mr, const Mesh* mesh, Batcher& batch) {
    if (!mesh || mr.sharedMaterials.empty()) return;
    const auto& verts = mesh->vertices();
    const auto& uv = mesh->uv();
    const auto& col = mesh->colors32();
    Matrix4x4 m = LocalToWorldMatrix(mr.transform());
    const PropertySet* block = mr.propertyBlock.empty() ? nullptr : &mr.propertyBlock;
    uint32_t n = static_cast<uint32_t>(verts.size());
    for (int sub = 0; sub < mesh->subMeshCount(); ++sub) {
        const auto& tris = mesh->GetTriangles(sub);
        if (tris.empty()) continue;
        // Surplus submeshes share the last material: with two materials, submesh 2 uses entry 1.
        // The early return on an empty list keeps size() - 1 from wrapping.
        size_t mi = std::min(static_cast<size_t>(sub), mr.sharedMaterials.size() - 1);
        const Material* mat = mr.sharedMaterials[mi].get();
        if (!mat) continue;
        uint32_t base = batch.Begin(mat, nullptr, block, false, {});
        for (uint32_t i = 0; i < n; ++i)
            batch.Vertex(
                {m.MultiplyPoint3x4(verts[i]), i < uv.size() ? uv[i] : Vector2{}, i < col.size() ? col[i] : Color32{}});
        // Triangles with an index outside the vertices are dropped whole, and so is an incomplete
        // triple at the end.
        for (size_t i = 0; i + 2 < tris.size(); i += 3) {
            int a = tris[i], b = tris[i + 1], c = tris[i + 2];
            if (a < 0 || b < 0 || c < 0 || a >= static_cast<int>(n) || b >= static_cast<int>(n) ||
                c >= static_cast<int>(n))
                continue;
            batch.Index(base + static_cast<uint32_t>(a));
            batch.Index(base + static_cast<uint32_t>(b));
            batch.Index(base + static_cast<uint32_t>(c));
        }
    }
}

void DrawMesh(MeshRenderer& mr, Batcher& batch) {
    auto* filter = mr.gameObject()->GetComponent<MeshFilter>();
    DrawMeshOf(mr, filter && filter->mesh ? filter->mesh.get() : nullptr, batch);
}

void DrawLine(LineRenderer& lr, Batcher& batch) {
    // A line without materials is given a default one shared by all such lines, and the renderer
    // keeps it after this frame.
    if (lr.sharedMaterials.empty()) {
        static const std::shared_ptr<Material> line = std::make_shared<Material>("Sprites/Default");
        lr.SetSharedMaterial(line);
    }
    DrawMeshOf(lr, &lr.BakedMesh(), batch);
}

// Draws one camera in a fixed order: bind target, set viewport, clear, sorted renderers, canvases.
// An empty viewport ends it before anything is cleared or drawn.
void DrawCamera(Engine& e, Camera& cam, RenderDevice& dev) {
    dev.SetTarget(cam.targetTexture.get());
    Rect px = cam.pixelRect();
    if (px.width <= 0 || px.height <= 0) return;
    dev.SetViewport(px);
    // On an 800x600 target a 400x600 viewport isn't whole, so a solid background takes the quad
    // path below.
    bool whole = px.x <= 0 && px.y <= 0 && px.width >= static_cast<float>(cam.targetWidth()) &&
                 px.height >= static_cast<float>(cam.targetHeight());
    if (cam.clearFlags == CameraClearFlags::SolidColor && whole) {
        dev.Clear(true, true, cam.backgroundColor);
    } else if (cam.clearFlags == CameraClearFlags::Depth) {
        dev.Clear(false, true, {});
    } else if (cam.clearFlags == CameraClearFlags::SolidColor) {
        // Clear only the viewport: draw a quad rather than clearing the whole target.
        DrawCommand cmd;
        // The colour travels in the vertices, and the shader outputs it unchanged, so one static
        // material serves every background colour.
        Color32 c = Color32::From(cam.backgroundColor);
        RenderVertex v[4] = {{{-1, -1, 0}, {}, c}, {{1, -1, 0}, {}, c}, {{1, 1, 0}, {}, c}, {{-1, 1, 0}, {}, c}};
        static const uint32_t idx[6] = {0, 1, 2, 2, 3, 0};
        static const Material* clear = [] {
            auto* m = new Material("Unlit/VertexColor");  // lives as long as the process
            m->SetFloat("_BlendSrc", 1);
            m->SetFloat("_BlendDst", 0);
            return m;
        }();
        cmd.vertices = v;
        cmd.vertexCount = 4;
        cmd.indices = idx;
        cmd.indexCount = 6;
        cmd.material = clear;
        dev.Draw(cmd);
    }
    std::vector<Item> items;
    size_t index = 0;
    for (GameObject* root : e.RootObjects()) Collect(root->transform(), cam.cullingMask, items, index);
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        return a.index < b.index;
    });
    Batcher batch(dev);
    // World to camera first, then projection; the vertices handed to the batch are already in
    // world space.
    batch.SetMatrix(cam.projectionMatrix() * cam.worldToCameraMatrix());
    for (const Item& it : items) {
        if (auto* sr = dynamic_cast<SpriteRenderer*>(it.renderer))
            DrawSprite(*sr, batch);
        else if (auto* mr = dynamic_cast<MeshRenderer*>(it.renderer))
            DrawMesh(*mr, batch);
        else if (auto* lr = dynamic_cast<LineRenderer*>(it.renderer))
            DrawLine(*lr, batch);
    }
    // Submits the sorted renderers before the canvases, so that the canvases are drawn over them.
    batch.Flush();
    DrawCanvases(e, batch, &cam);
    batch.Flush();
}

}  // namespace

// Replaces the whole list. If "Default" is missing it goes to the front, which SortingLayerValue
// depends on when it measures from it.
void SetSortingLayers(const std::vector<std::string>& names) {
    auto& t = Engine::Current().State<SortingLayerTable>();
    t.names = names;
    if (std::find(t.names.begin(), t.names.end(), "Default") == t.names.end())
        t.names.insert(t.names.begin(), "Default");
}

// Values are positions relative to "Default": in Back, Default, Front they are -1, 0 and 1.
// Unknown names, or no current engine, give 0, so those renderers sort with the default layer.
int SortingLayerValue(const std::string& name) {
    Engine* e = Engine::CurrentOrNull();
    if (!e || name == "Default") return 0;
    auto& names = e->State<SortingLayerTable>().names;
    auto def = std::find(names.begin(), names.end(), "Default");
    auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) return 0;
    return static_cast<int>(it - names.begin()) - static_cast<int>(def - names.begin());
}

// Lays out the screen canvases before any camera draws, and clears the screen to opaque black so
// areas no camera covers are defined.
void DrawScene(Engine& e, RenderDevice& dev) {
    LayoutScreenCanvases(e);
    dev.SetTarget(nullptr);
    dev.SetViewport({0, 0, static_cast<float>(dev.screenWidth()), static_cast<float>(dev.screenHeight())});
    dev.Clear(true, true, {0, 0, 0, 1});
    for (Camera* cam : Camera::allCameras()) DrawCamera(e, *cam, dev);
    // Cameras leave their own target and viewport bound, so both are set back to the full screen.
    dev.SetTarget(nullptr);
    dev.SetViewport({0, 0, static_cast<float>(dev.screenWidth()), static_cast<float>(dev.screenHeight())});
    Batcher batch(dev);
    // One unit is one pixel, with the origin at the bottom left.
    batch.SetMatrix(Matrix4x4::Ortho(0, static_cast<float>(dev.screenWidth()), 0,
                                     static_cast<float>(dev.screenHeight()), -1000, 1000));
    DrawCanvases(e, batch, nullptr);
    batch.Flush();
}

}  // namespace vorn
