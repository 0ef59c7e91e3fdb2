#pragma once
// A line through a list of points, drawn as one quad per segment in the xy
// plane with a width that runs from startWidth to endWidth and a colour from
// startColor to endColor along its length. Points are world positions, or
// positions in the object's local space when useWorldSpace is false. The
// texture's u runs along the line: once over its whole length (Stretch) or
// once per world unit (Tile); v runs across it. Without a material the line
// draws with "Sprites/Default".
#include <vector>

#include "vorn/core/export.h"
#include "vorn/gfx/mesh.h"

namespace vorn {

enum class LineTextureMode { Stretch = 0, Tile = 1 };

class VORN_API LineRenderer : public Renderer {
public:
    float startWidth = 1, endWidth = 1;
    Color startColor = Color::White(), endColor = Color::White();
    bool useWorldSpace = true;
    LineTextureMode textureMode = LineTextureMode::Stretch;

    int positionCount() const { return static_cast<int>(positions_.size()); }
    // New points are at the origin.
    void SetPositionCount(int count);
    void SetPosition(int index, Vector3 position);
    Vector3 GetPosition(int index) const;
    void SetPositions(const std::vector<Vector3>& positions);

    // The triangles to draw, in the object's local space, made anew from the
    // current points, widths, colours and placement.
    const Mesh& BakedMesh();

private:
    std::vector<Vector3> positions_;
    Mesh mesh_;
    std::vector<Vector3> verts_;
    std::vector<Vector2> uv_;
    std::vector<Color32> colors_;
    std::vector<int> tris_;
};

}  // namespace vorn
