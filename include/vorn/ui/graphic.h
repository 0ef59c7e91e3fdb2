#pragma once
// Base of the drawn UI components: a colour, an optional material and whether
// the pointer can hit it. A graphic's look is the vertices that
// `OnPopulateMesh` writes, in the object's local space (pixels of its UI
// rectangle, relative to the pivot); Image, RawImage and Text write theirs,
// and other graphics (particles, custom widgets) override it.
#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/math.h"

namespace vorn {

class Material;
class Texture;

struct VORN_API UIVertex {
    Vector3 position;
    Vector2 uv;
    Color color;
};

// The vertex and triangle lists a graphic fills.
class VORN_API VertexHelper {
public:
    void Clear() {
        verts_.clear();
        indices_.clear();
    }
    int currentVertCount() const { return static_cast<int>(verts_.size()); }
    void AddVert(Vector3 position, Color color, Vector2 uv) { verts_.push_back({position, uv, color}); }
    void AddTriangle(int a, int b, int c) {
        indices_.push_back(a);
        indices_.push_back(b);
        indices_.push_back(c);
    }
    // Four corners in order (bottom-left, top-left, top-right, bottom-right).
    void AddQuad(const UIVertex (&corners)[4]) {
        int base = currentVertCount();
        for (const UIVertex& v : corners) verts_.push_back(v);
        AddTriangle(base, base + 1, base + 2);
        AddTriangle(base + 2, base + 3, base);
    }
    const std::vector<UIVertex>& vertices() const { return verts_; }
    const std::vector<int>& indices() const { return indices_; }

private:
    std::vector<UIVertex> verts_;
    std::vector<int> indices_;
};

class VORN_API Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;
    std::shared_ptr<Material> material;  // null: "UI/Default"

    // The texture drawn as "_MainTex" (null: white).
    virtual Texture* mainTexture() const { return nullptr; }
    // Writes the graphic's vertices (local space, colours not yet multiplied by group alpha).
    virtual void OnPopulateMesh(VertexHelper& vh) { vh.Clear(); }
};

}  // namespace vorn
