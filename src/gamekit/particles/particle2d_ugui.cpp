/*
 * Runs a 2D particle emitter and shows its quads on a UI canvas. Init creates the emitter and
 * hands it the settings, LateUpdate advances it by one frame, and OnPopulateMesh copies the live
 * quads into the canvas's vertex helper. m_canvasMesh links the two: it is the mesh to draw, or
 * null when there is nothing to show. Until Init has found a material and a texture there is no
 * emitter, and the other methods then do nothing with it.
 */
#include "vorn/gamekit/particle2d_ugui.h"

#include <algorithm>

namespace vorn {

std::shared_ptr<Texture> Particle2DUGUI::MainTexture() const {
    if (configValues)
        if (auto picture = configValues->picture()) return picture;
    if (material && material->mainTexture()) return material->GetSharedTexture("_MainTex");
    return nullptr;
}

void Particle2DUGUI::Start() {
    raycastTarget = false;  // particles never take the pointer
    // Done before Init, which passes the config on to the emitter.
    if (configValues && !configValues->liveTexture() && material && material->mainTexture())
        configValues->texture = material->GetSharedTexture("_MainTex");
    Init();
    // Init starts the emitter itself only when delayPlay is 0 or less, so a delayed effect gets
    // its one start from this task.
    if (playOnAwake && delayPlay > 0) StartTask(DelayedPlay(delayPlay));
}

Task Particle2DUGUI::DelayedPlay(double seconds) {
    WaitSeconds wait{seconds};
    co_await wait;
    Play();
}

void Particle2DUGUI::Init() {
    if (!material || !MainTexture()) return;
    // A second Init, as from ResetParticle, keeps the emitter and only sets it up again.
    if (!m_emitter) m_emitter = std::make_unique<Particle2D>();
    m_emitter->simulationSpace = simulationSpace;
    m_emitter->material = material;
    m_emitter->Init(transform(), playOnAwake && delayPlay <= 0);
    m_emitter->SetParticle2DConfigVO(configValues, prewarm);
    m_canvasMesh = m_emitter->mesh();
}

void Particle2DUGUI::LateUpdate() {
    if (!m_emitter || !m_emitter->isPlaying()) return;
    UpdateParticles();
    // Tested after the step, so the object goes in the same frame in which the last particle ends.
    if (autoRemove && configValues && !configValues->isLooop && m_emitter->isOver()) engine().Destroy(gameObject());
}

void Particle2DUGUI::UpdateParticles() {
    std::shared_ptr<Texture> picture = MainTexture();
    if (!material || !picture || !m_emitter || !m_emitter->mesh()) return;
    m_emitter->simulationSpace = simulationSpace;
    m_emitter->material = material;
    if (configValues) configValues->texture = std::move(picture);
    m_emitter->color = color;
    m_emitter->AdvanceTime(static_cast<float>(engine().deltaTime()) * speedScale);
    m_canvasMesh = m_emitter->isOver() ? nullptr : m_emitter->mesh();
}

void Particle2DUGUI::Rebuild() {
    // The canvas rebuilds every frame here, after the frame's step: the step is
    // not repeated (it would run the effect at twice its speed).
    if (!m_emitter || !m_emitter->isPlaying())
        m_canvasMesh = nullptr;
    else
        m_canvasMesh = m_emitter->isOver() ? nullptr : m_emitter->mesh();
}

void Particle2DUGUI::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();  // no vertices of its own: the emitter's quads are what the canvas shows
    Rebuild();
    const Mesh* mesh = m_canvasMesh.get();
    if (!mesh || !m_emitter) return;
    const auto& v = mesh->vertices();
    const auto& uv = mesh->uv();
    const auto& col = mesh->colors32();
    // The mesh may have room for more quads than are alive: 10 particles in a mesh of 400 vertices
    // give min(10, 100) = 10 quads.
    const size_t live = std::min(static_cast<size_t>(m_emitter->numParticles()), v.size() / 4);
    if (uv.size() < 4 * live || col.size() < 4 * live) return;
    for (size_t i = 0; i < live; ++i) {
        const int base = vh.currentVertCount();
        for (size_t k = 4 * i; k < 4 * i + 4; ++k) vh.AddVert(v[k], col[k].ToColor(), uv[k]);
        // Indices count from this quad's first vertex; both triangles share the diagonal from base
        // to base + 2.
        vh.AddTriangle(base + 2, base + 1, base);
        vh.AddTriangle(base, base + 3, base + 2);
    }
}

void Particle2DUGUI::Play() {
    if (m_emitter) m_emitter->Play();
}

void Particle2DUGUI::Stop(bool clear) {
    if (!m_emitter) return;
    m_emitter->Stop(clear);
    if (clear) m_canvasMesh = m_emitter->mesh();
}

void Particle2DUGUI::ResetParticle() {
    if (m_emitter) {
        m_emitter->emissionTime = 0;
        m_emitter->Clear();
    }
    Init();
}

void Particle2DUGUI::OnDestroy() {
    if (m_emitter) m_emitter->Destroy();
    m_emitter.reset();
    m_canvasMesh.reset();
    material.reset();
    configValues.reset();
}

}  // namespace vorn
