#pragma once
// A 2D particle effect on a UI canvas: a graphic that drives a Particle2D
// after every frame and hands the emitter's mesh to its canvas (the graphic
// has no vertices of its own: the canvas draws the emitter's live quads, in
// the object's local units, with the graphic's material and picture). The graphic's colour is the tint. The picture
// is the configuration's sprite or texture, else the material's main
// texture; without a material or a picture no emitter is made.
#include <memory>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/gamekit/particle2d.h"
#include "vorn/gfx/mesh.h"
#include "vorn/ui/graphic.h"

namespace vorn {

class VORN_API Particle2DUGUI : public Graphic {
public:
    // ---- fields set when the object is authored (and the graphic's material) ----
    float speedScale = 1;
    bool playOnAwake = true;
    float delayPlay = 0;
    bool prewarm = false;
    bool autoRemove = false;
    ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::World;
    std::shared_ptr<Particle2DConfig> configValues = std::make_shared<Particle2DConfig>();

    // The configuration's sprite texture, else its texture, else the material's main texture.
    Texture* mainTexture() const override { return MainTexture().get(); }
    Particle2D* Emitter() const { return m_emitter.get(); }
    // The mesh the canvas shows: the emitter's while particles live, else none.
    const std::shared_ptr<Mesh>& canvasMesh() const { return m_canvasMesh; }

    void Play();
    // With `clear` the emptied mesh goes to the canvas at once.
    void Stop(bool clear = false);
    void UpdateParticles();
    void ResetParticle();
    // The canvas's rebuild of this graphic: the mesh it shows from now on.
    void Rebuild();
    // The canvas's call for the graphic's vertices: the live quads of the canvas mesh.
    void OnPopulateMesh(VertexHelper& vh) override;

protected:
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void Init();
    std::shared_ptr<Texture> MainTexture() const;
    Task DelayedPlay(double seconds);

    std::unique_ptr<Particle2D> m_emitter;
    std::shared_ptr<Mesh> m_canvasMesh;
};

}  // namespace vorn
