/*
 * Draws an object's polygon collider as a closed line: the outline is set at once in the object's
 * local space, and its texture and material follow through an asset bundle callback.
 */
#include "vorn/gamekit/line_drawer.h"

#include "vorn/assets/asset_bundle_manager_vorn.h"
#include "vorn/bundle/asset_bundle.h"
#include "vorn/core/log.h"
#include "vorn/gfx/line_renderer.h"
#include "vorn/gfx/texture.h"
#include "vorn/physics/collider2d.h"

namespace vorn {

void LineDrawer::Start() {
    pColider_Vorn = gameObject()->GetComponent<PolygonCollider2D>();
    DrawPolygonCollider(pColider_Vorn.get(), gameObject());
}

LineRenderer* LineDrawer::DrawPolygonCollider(PolygonCollider2D* collider, GameObject* object) {
    if (!collider || !object) return nullptr;
    auto* line = object->AddComponent<LineRenderer>();
    line->startWidth = line->endWidth = 0.035f;
    line->useWorldSpace = false;
    const auto& points = collider->points();
    // One position more than the polygon has points, so that the last one repeats the first and
    // closes the outline: 4 points give positions 0 to 4, with 4 equal to 0.
    line->SetPositionCount(static_cast<int>(points.size()) + 1);
    line->textureMode = LineTextureMode::Tile;
    line->sortingOrder = 20;
    for (size_t i = 0; i < points.size(); ++i) line->SetPosition(static_cast<int>(i), {points[i].x, points[i].y, 0});
    if (!points.empty()) line->SetPosition(static_cast<int>(points.size()), {points[0].x, points[0].y, 0});

    // The callback may run after the renderer is destroyed, so it holds a Ref and tests it instead
    // of keeping the raw pointer.
    Ref<LineRenderer> target(line);
    AssetBundleManager_Vorn::Instance()->LoadAsset("mainapp/mainapp_ui_texture.bndl", [target](AssetBundle* bundle) {
        LineRenderer* lr = target.get();
        if (!lr || !bundle) return;
        std::shared_ptr<Texture2D> texture = bundle->LoadAssetShared<Texture2D>("line");
        if (!texture) return;  // the line keeps the default material
        std::shared_ptr<Material> pipe = bundle->LoadAssetShared<Material>("Custom_Pipe");
        if (!pipe) {
            Log::Warning(
                "LineDrawer: mainapp/mainapp_ui_texture.bndl has no material 'Custom_Pipe'; the line keeps the default "
                "material");
            return;
        }
        // The texture goes on a copy, so other users of the bundle's material keep theirs.
        std::shared_ptr<Material> copy = pipe->Copy();
        texture->wrapMode = TextureWrapMode::Repeat;
        copy->SetTexture("_MainTex", texture);
        lr->SetSharedMaterial(copy);
    });
    return line;
}

}  // namespace vorn
