#pragma once
// LineDrawer: outlines the polygon collider of its object with a textured
// line (the texture "line" and material "Custom_Pipe" of the bundle
// "mainapp/mainapp_ui_texture.bndl").
#include "vorn/core/engine.h"
#include "vorn/core/export.h"

namespace vorn {

class PolygonCollider2D;
class LineRenderer;

class VORN_API LineDrawer : public Component {
public:
    Ref<PolygonCollider2D> pColider_Vorn;

    // Adds a closed outline of the collider's points to `object` (the offset is
    // not applied) and dresses it from the bundle once that is delivered.
    static LineRenderer* DrawPolygonCollider(PolygonCollider2D* collider, GameObject* object);

protected:
    void Start() override;
};

}  // namespace vorn
