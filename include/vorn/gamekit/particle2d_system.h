#pragma once
// A 2D particle effect in the world: drives a Particle2D after every frame and
// draws its mesh with the object's MeshRenderer (MeshFilter and MeshRenderer
// are added when missing). The picture is the configuration's sprite or
// texture, else the material's main texture; without a material or a picture
// no emitter is made, and Play, Stop and the frame update do nothing.
#include <memory>
#include <string>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/gamekit/particle2d.h"
#include "vorn/gfx/mesh.h"

namespace vorn {

class VORN_API Particle2DSystem : public Component {
public:
    // ---- fields set when the object is authored ----------------------------------
    Color color = Color::White();  // tint of every particle
    float speedScale = 1;          // game time to effect time
    bool playOnAwake = true;
    float delayPlay = 0;  // seconds from the first frame to Play (with playOnAwake)
    bool prewarm = false;
    bool autoRemove = false;  // destroy the object once a non-looping effect is over
    ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::World;
    std::shared_ptr<Particle2DConfig> configValues = std::make_shared<Particle2DConfig>();

    // ---- properties ------------------------------------------------------------------
    const std::shared_ptr<Material>& material() const { return m_material; }
    // Also the renderer's shared material.
    void set_material(std::shared_ptr<Material> material);
    // The configuration's sprite texture, else its texture, else the material's main texture.
    Texture* mainTexture() const { return MainTexture().get(); }
    MeshFilter* meshFilter();
    MeshRenderer* meshRenderer();
    const std::string& sortingLayerName() const { return m_sortingLayerName; }
    void set_sortingLayerName(std::string name);
    int sortingOrder() const { return m_sortingOrder; }
    void set_sortingOrder(int order);
    Particle2D* Emitter() const { return m_emitter.get(); }

    // ---- operations --------------------------------------------------------------------
    void Play();
    void Stop(bool clear = false);
    // One step of the effect by this frame's time (with a material, a picture and an emitter).
    void UpdateParticles();
    // Ends emission, removes every particle and sets the effect up again.
    void ResetParticle();

protected:
    void Start() override;
    void LateUpdate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Init();
    std::shared_ptr<Texture> MainTexture() const;
    Task DelayedPlay(double seconds);

    std::unique_ptr<Particle2D> m_emitter;
    std::shared_ptr<Material> m_material;
    std::string m_sortingLayerName = "Default";
    int m_sortingOrder = 0;
};

}  // namespace vorn
