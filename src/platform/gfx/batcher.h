#pragma once
// Collects draws and hands consecutive ones that share material, texture,
// property overrides and clipping to the device as one call.
#include <vector>

#include "vorn/gfx/render_device.h"

namespace vorn {

class Batcher {
public:
    explicit Batcher(RenderDevice& device) : device_(device) {}
    ~Batcher() { Flush(); }

    void SetMatrix(const Matrix4x4& mvp) {
        Flush();
        mvp_ = mvp;
    }
    // Starts (or continues) a run; returns the index of the first vertex to add.
    uint32_t Begin(const Material* material, Texture* texture, const PropertySet* overrides, bool clip, Rect clipRect) {
        bool same = !verts_.empty() && material == material_ && texture == texture_ && overrides == overrides_ &&
                    clip == clip_ && (!clip || clipRect == clipRect_);
        if (!same) {
            Flush();
            material_ = material;
            texture_ = texture;
            overrides_ = overrides;
            clip_ = clip;
            clipRect_ = clipRect;
        }
        return static_cast<uint32_t>(verts_.size());
    }
    void Vertex(const RenderVertex& v) { verts_.push_back(v); }
    void Index(uint32_t i) { idx_.push_back(i); }
    void Quad(uint32_t base) {
        for (uint32_t k : {0u, 1u, 2u, 2u, 3u, 0u}) idx_.push_back(base + k);
    }
    void Flush() {
        if (!verts_.empty() && !idx_.empty()) {
            DrawCommand cmd;
            cmd.vertices = verts_.data();
            cmd.vertexCount = verts_.size();
            cmd.indices = idx_.data();
            cmd.indexCount = idx_.size();
            cmd.material = material_;
            cmd.mainTexture = texture_;
            cmd.overrides = overrides_;
            cmd.mvp = mvp_;
            cmd.clip = clip_;
            cmd.clipRect = clipRect_;
            device_.Draw(cmd);
        }
        verts_.clear();
        idx_.clear();
    }
    RenderDevice& device() { return device_; }

private:
    RenderDevice& device_;
    Matrix4x4 mvp_;
    const Material* material_ = nullptr;
    Texture* texture_ = nullptr;
    const PropertySet* overrides_ = nullptr;
    bool clip_ = false;
    Rect clipRect_;
    std::vector<RenderVertex> verts_;
    std::vector<uint32_t> idx_;
};

// Canvas drawing (platform/ui): the overlay canvases when `camera` is null,
// else the canvases of that camera (camera-space) and world-space canvases it sees.
class Camera;
void DrawCanvases(Engine& e, Batcher& batch, Camera* camera);
// Lays out the root screen-space canvases over the screen (position, size, scale).
void LayoutScreenCanvases(Engine& e);

}  // namespace vorn
