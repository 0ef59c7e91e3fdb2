/*
 * Connects a Particle2D emitter to a game object's mesh filter and renderer. Start calls Init,
 * which builds the emitter once a material and a picture are available, and LateUpdate then copies
 * the component's settings into it and steps it each frame. Until Init succeeds there is no
 * emitter, so the other methods check for it.
 */
#include "vorn/gamekit/particle2d_system.h"

namespace vorn {

void Particle2DSystem::set_material(std::shared_ptr<Material> material) {
    m_material = std::move(material);
    meshRenderer()->SetSharedMaterial(m_material);
}

// Adds the component on first need, as meshRenderer does, so set-up works on a bare object.
MeshFilter* Particle2DSystem::meshFilter() {
    MeshFilter* f = GetComponent<MeshFilter>();
    return f ? f : gameObject()->AddComponent<MeshFilter>();
}

MeshRenderer* Particle2DSystem::meshRenderer() {
    MeshRenderer* r = GetComponent<MeshRenderer>();
    return r ? r : gameObject()->AddComponent<MeshRenderer>();
}

void Particle2DSystem::set_sortingLayerName(std::string name) {
    m_sortingLayerName = std::move(name);
    meshRenderer()->sortingLayerName = m_sortingLayerName;
}

void Particle2DSystem::set_sortingOrder(int order) {
    m_sortingOrder = order;
    meshRenderer()->sortingOrder = order;
}

// The config's own picture takes precedence over the material's main texture.
std::shared_ptr<Texture> Particle2DSystem::MainTexture() const {
    if (configValues)
        if (auto picture = configValues->picture()) return picture;
    if (m_material && m_material->mainTexture()) return m_material->GetSharedTexture("_MainTex");
    return nullptr;
}

void Particle2DSystem::Start() {
    // Has to happen before Init, whose prewarm may already birth particles that take their scale
    // from this texture.
    if (configValues && !configValues->liveTexture() && m_material && m_material->mainTexture())
        configValues->texture = m_material->GetSharedTexture("_MainTex");
    Init();
    // Init does not start playing when a delay is set, so this task does.
    if (playOnAwake && delayPlay > 0) StartTask(DelayedPlay(delayPlay));
}

Task Particle2DSystem::DelayedPlay(double seconds) {
    WaitSeconds wait{seconds};
    co_await wait;
    Play();
}

void Particle2DSystem::Init() {
    MeshRenderer* renderer = meshRenderer();
    renderer->sortingLayerName = m_sortingLayerName;
    renderer->sortingOrder = m_sortingOrder;
    // Adopts the renderer's first material when none was assigned.
    if (!m_material && !renderer->sharedMaterials.empty()) m_material = renderer->sharedMaterials[0];
    std::shared_ptr<Texture> picture = MainTexture();
    if (!m_material || !picture) return;
    if (!m_emitter) m_emitter = std::make_unique<Particle2D>();
    // Set before the config, because prewarmed particles are placed according to the simulation
    // space.
    m_emitter->simulationSpace = simulationSpace;
    m_emitter->material = m_material;
    m_emitter->Init(transform(), playOnAwake && delayPlay <= 0);
    m_emitter->SetParticle2DConfigVO(configValues, prewarm);
    renderer->SetSharedMaterial(m_material);
    // Fetched after the emitter's Init, which replaces the mesh.
    meshFilter()->mesh = m_emitter->mesh();
    renderer->propertyBlock.SetTexture("_MainTex", std::move(picture));
}

void Particle2DSystem::LateUpdate() {
    if (!m_emitter || !m_emitter->isPlaying()) return;
    UpdateParticles();
    // Checked after the update, so isOver describes this frame's step.
    if (autoRemove && configValues && !configValues->isLooop && m_emitter->isOver()) engine().Destroy(gameObject());
}

void Particle2DSystem::UpdateParticles() {
    std::shared_ptr<Texture> picture = MainTexture();
    if (!m_material || !picture || !m_emitter || !m_emitter->mesh()) return;
    // Uses the state left by the previous step, as AdvanceTime runs last.
    meshRenderer()->SetEnabled(!m_emitter->isOver());
    m_emitter->simulationSpace = simulationSpace;
    m_emitter->material = m_material;
    m_emitter->color = color;
    if (configValues) configValues->texture = std::move(picture);
    // A speedScale of 0.5 turns a 0.02 second frame into a step of 0.01.
    m_emitter->AdvanceTime(static_cast<float>(engine().deltaTime()) * speedScale);
}

void Particle2DSystem::Play() {
    if (m_emitter) m_emitter->Play();
}

void Particle2DSystem::Stop(bool clear) {
    if (m_emitter) m_emitter->Stop(clear);
}

// Old particles are dropped first, since the emitter is reused and its Init keeps the live count.
void Particle2DSystem::ResetParticle() {
    if (m_emitter) {
        m_emitter->emissionTime = 0;
        m_emitter->Clear();
    }
    Init();
}

void Particle2DSystem::OnEnable() {
    if (auto* r = GetComponent<MeshRenderer>()) r->SetEnabled(true);
}

// Looks the renderer up directly, so that disabling never adds one.
void Particle2DSystem::OnDisable() {
    if (auto* r = GetComponent<MeshRenderer>()) r->SetEnabled(false);
}

void Particle2DSystem::OnDestroy() {
    // The emptied emitter object remains, and its destroyed flag makes later steps return at once.
    if (m_emitter) {
        m_emitter->Destroy();
        m_emitter->material.reset();
    }
    m_material.reset();
    if (auto* r = GetComponent<MeshRenderer>()) r->sharedMaterials.clear();
    configValues.reset();
}

}  // namespace vorn
