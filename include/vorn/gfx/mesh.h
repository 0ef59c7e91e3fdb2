#pragma once
// Meshes and the components that draw them in the scene: `Mesh` (vertices,
// texture coordinates, 8-bit colours, triangles in sub-meshes), `MeshFilter`
// (which mesh an object shows) and `MeshRenderer` (with which materials, in
// which sorting layer and order). The setters copy into the arrays the mesh
// already has, so a mesh refilled every frame with the same sizes allocates
// nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/math.h"
#include "vorn/gfx/material.h"

namespace vorn {

class VORN_API Mesh : public Object {
public:
    std::string name;

    // Vertex arrays. Texture coordinates and colours may be empty (then (0, 0) and white).
    void SetVertices(const std::vector<Vector3>& v) { Assign(vertices_, v); }
    void SetUVs(const std::vector<Vector2>& uv) { Assign(uv_, uv); }
    void SetColors32(const std::vector<Color32>& c) { Assign(colors_, c); }
    void SetColors(const std::vector<Color>& c);
    void SetNormals(const std::vector<Vector3>& n) { Assign(normals_, n); }
    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<Vector2>& uv() const { return uv_; }
    const std::vector<Color32>& colors32() const { return colors_; }
    const std::vector<Vector3>& normals() const { return normals_; }

    // Triangles (three vertex indices each) of one sub-mesh; a sub-mesh past
    // the count grows it. Indices outside the vertex array are not drawn.
    void SetTriangles(const std::vector<int>& triangles, int submesh = 0);
    const std::vector<int>& GetTriangles(int submesh = 0) const;
    // All sub-meshes' triangles together.
    std::vector<int> triangles() const;
    int subMeshCount() const { return static_cast<int>(submeshes_.size()); }
    void SetSubMeshCount(int n);

    void RecalculateBounds();
    // Face normals averaged per vertex.
    void RecalculateNormals();
    const Bounds& bounds() const { return bounds_; }
    void SetBounds(const Bounds& b) { bounds_ = b; }
    // A hint that the mesh changes often (kept for content; every mesh streams).
    void MarkDynamic() { dynamic_ = true; }
    bool isDynamic() const { return dynamic_; }
    void Clear();

    // Counts the changes (devices that cache the mesh compare it).
    uint64_t revision() const { return revision_; }

private:
    template <class T>
    void Assign(std::vector<T>& dst, const std::vector<T>& src) {
        dst.assign(src.begin(), src.end());  // keeps the capacity
        ++revision_;
    }
    std::vector<Vector3> vertices_, normals_;
    std::vector<Vector2> uv_;
    std::vector<Color32> colors_;
    std::vector<std::vector<int>> submeshes_{1};
    Bounds bounds_;
    bool dynamic_ = false;
    uint64_t revision_ = 1;
};

// Sorting layers: "Default" is 0; others are placed in the order given to
// SetSortingLayers (before "Default" when listed before it). Unknown names count as "Default".
VORN_API void SetSortingLayers(const std::vector<std::string>& namesInOrder);
VORN_API int SortingLayerValue(const std::string& name);

// Base of the scene renderers: materials, sorting, a per-object property block.
class VORN_API Renderer : public Component {
public:
    std::vector<std::shared_ptr<Material>> sharedMaterials;
    std::string sortingLayerName = "Default";
    int sortingOrder = 0;
    MaterialPropertyBlock propertyBlock;

    Material* sharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials[0].get(); }
    void SetSharedMaterial(std::shared_ptr<Material> m) {
        if (sharedMaterials.empty())
            sharedMaterials.push_back(std::move(m));
        else
            sharedMaterials[0] = std::move(m);
    }
    void SetPropertyBlock(const MaterialPropertyBlock& block) { propertyBlock = block; }
};

class VORN_API MeshFilter : public Component {
public:
    std::shared_ptr<Mesh> mesh;
};

// Draws the MeshFilter's mesh on the same object: sub-mesh i with material i
// (the last material for the rest).
class VORN_API MeshRenderer : public Renderer {};

}  // namespace vorn
