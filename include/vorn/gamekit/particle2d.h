#pragma once
// The 2D particle emitter: a fixed pool of particle records advanced by a time
// step, written as one textured quad per particle into plain mesh arrays
// (positions, texture coordinates, 8-bit colours, triangles) that it gives to
// its mesh. It has no engine behaviour of its own; Particle2DSystem and
// Particle2DUGUI drive it each frame.
//
// Mesh layout: slot i owns vertices 4i..4i+3 (top-left, bottom-left,
// bottom-right, top-right before rotation) at z = -4i * 0.00001, and the
// triangles (4i+2, 4i+1, 4i) and (4i, 4i+3, 4i+2). The first numParticles
// slots are alive; a dead slot is collapsed to (0, 0) rather than removed.
// A frame allocates nothing: the pool and the arrays change only with capacity.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "vorn/core/export.h"
#include "vorn/core/math.h"
#include "vorn/core/multicast.h"
#include "vorn/core/transform.h"
#include "vorn/gamekit/particle2d_config.h"
#include "vorn/gfx/material.h"
#include "vorn/gfx/mesh.h"

namespace vorn {

// The emitter's random numbers: a small seedable generator, so that a run
// with the same seed draws the same particles.
class VORN_API ParticleRandom {
public:
    explicit ParticleRandom(uint64_t seed = 0) { Seed(seed); }
    void Seed(uint64_t seed);
    // Uniform in [0, 1).
    float Value();

    // Seeds the sequence from which the emitters made afterwards on the current
    // engine take their generators (the host's --seed). A new engine starts
    // from seed 0, so runs repeat unless a seed is given.
    static void SetEngineSeed(uint64_t seed);
    // The generator for a new emitter: the engine's next one, or seed 0 without an engine.
    static ParticleRandom ForNewEmitter();

private:
    uint64_t state_ = 0;
};

// One particle as the quads are written from it.
struct VORN_API ParticleVO {
    float x = 0, y = 0;
    float scale = 1;
    float rotation = 0;
    Color color = Color::White();
    float currentTime = 0, totalTime = 1;
};

// The emitter's particle record: colour and its change per second, birth
// point, velocity and the per-particle values of the varied settings.
struct VORN_API PDParticle : ParticleVO {
    virtual ~PDParticle() = default;
    Color colorArgb{0, 0, 0, 0}, colorArgbDelta{0, 0, 0, 0};
    float startX = 0, startY = 0;
    float velocityX = 0, velocityY = 0;
    float radialAcceleration = 0, tangentialAcceleration = 0;
    float emitRadius = 0, emitRadiusDelta = 0;
    float emitRotation = 0, emitRotationDelta = 0;
    float rotationDelta = 0, scaleDelta = 0;
};

// Where the particles of a gravity emitter live: World leaves emitted
// particles where they were born when the emitter moves, Local moves them with it.
enum class ParticleSimulationSpace : int32_t { World = 0, Local = 1 };

class VORN_API Particle2D {
public:
    static constexpr int32_t MAX_NUM_PARTICLES = 16383;                   // 65532 vertices
    static constexpr float kForever = std::numeric_limits<float>::max();  // emissionTime without end

    Particle2D();
    virtual ~Particle2D();
    Particle2D(const Particle2D&) = delete;
    Particle2D& operator=(const Particle2D&) = delete;

    // ---- state the components and the game set -------------------------------
    float emissionRate = 10;  // particles per second
    float emissionTime = 0;   // remaining emission time; kForever = without end
    float emitterX = 0, emitterY = 0;
    Color color = Color::White();  // tint multiplied into every particle colour
    std::shared_ptr<Material> material;
    ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::World;
    Multicast<> OnComplete;  // emission has ended and the last particle died
    ParticleRandom random = ParticleRandom::ForNewEmitter();

    // ---- read-only properties ---------------------------------------------------
    const std::vector<Vector3>& vertices() const { return m_Vertices; }
    const std::vector<Vector2>& uvs() const { return m_Uvs; }
    const std::vector<Color32>& colors() const { return m_Colors; }
    const std::vector<int32_t>& triangles() const { return m_Triangles; }
    const Bounds& bounds() const { return m_bounds; }
    // The mesh the arrays are given to (made by Init; null before and after Destroy).
    const std::shared_ptr<Mesh>& mesh() const { return m_Mesh; }
    const std::shared_ptr<Particle2DConfig>& config() const { return m_particleConfigVO; }
    bool isOver() const { return m_isOver; }
    bool isPlaying() const { return m_IsPlayed; }
    bool isEmitting() const { return emissionTime > 0 && emissionRate > 0; }
    int32_t numParticles() const { return m_NumParticles; }
    // The live particles' records (the first numParticles of the pool).
    const PDParticle& particle(int32_t i) const { return *m_Particles[static_cast<size_t>(i)]; }
    // Accumulated emission time not yet turned into particles.
    float frameTime() const { return m_FrameTime; }

    // Pool size; writing clamps to 0..MAX_NUM_PARTICLES and rebuilds the pool
    // and the mesh arrays (and the emission rate, from the configuration).
    int32_t capacity() const { return m_Capacity; }
    void set_capacity(int32_t value);

    // Width and height of the particle picture: the configuration's sprite
    // rectangle, else its texture, else 2 x 2.
    Vector2 TextureSize() const;

    // ---- operations -------------------------------------------------------------
    // Remembers the transform, resets the emission state; with isPlayOnAwake
    // emits without end from now on.
    void Init(Transform* trans, bool isPlayOnAwake = true);
    // Takes the configuration (shared: later changes to it are seen), sizes the
    // pool from maxParticles; with prewarm a looping effect starts in its steady state.
    void SetParticle2DConfigVO(std::shared_ptr<Particle2DConfig> config, bool prewarm = false);
    // Emits for `duration` seconds; NaN means the configuration's own duration
    // (without end when it loops). Does nothing while emissionRate is 0.
    void Play(float duration = std::numeric_limits<float>::quiet_NaN());
    // Ends emission; live particles finish their lives unless clearParticles.
    void Stop(bool clearParticles = false);
    // Births up to `count` particles at once, each advanced by a random part of its life.
    void Populate(int32_t count);
    // Removes every particle at once.
    void Clear();
    // Recomputes the corner texture coordinates and writes them into every slot.
    void UpdateUV();
    // One frame: ageing, emission, quads and bounds.
    void AdvanceTime(float passedTime);
    // Drops the mesh, the arrays, the pool, the configuration and the transform.
    void Destroy();

protected:
    // Overridable steps: a new pool record, a birth, one step of one particle.
    virtual std::unique_ptr<PDParticle> CreateParticle();
    virtual void InitParticle(PDParticle& particle);
    virtual void AdvanceParticle(PDParticle& particle, float passedTime);

    // The base form of AdvanceParticle.
    void StepParticle(PDParticle& particle, float passedTime) const;
    // A value varied by its variance with a fresh random number.
    float Vary(float base, float variance) { return base + variance * (random.Value() * 2.0f - 1.0f); }
    // The corner texture coordinates of one quad (m_CellUv) from the configuration.
    void ComputeCellUv();
    // Puts slot i's four vertices at (0, 0), keeping their z.
    void CollapseSlot(int32_t i);
    // x and y of the transform's world-to-local conversion of the world origin.
    Vector2 WorldOriginInLocal() const;
    void WriteQuads(Vector2 offset);
    // The emission part of a frame; `capacity` as read at the frame's start.
    void Emit(float passedTime, int32_t capacity);

    // Hand the arrays to the mesh.
    void GiveVerticesToMesh();
    void GiveColorsToMesh();
    void GiveUvsToMesh();
    void GiveAllToMesh();

    int32_t m_Capacity = 100;
    std::vector<std::unique_ptr<PDParticle>> m_Particles;
    int32_t m_NumParticles = 0;
    std::shared_ptr<Mesh> m_Mesh;
    std::vector<Vector3> m_Vertices;
    std::vector<Vector2> m_Uvs;
    std::vector<Color32> m_Colors;
    std::vector<int32_t> m_Triangles;
    Vector2 m_CellUv[4]{};
    float m_FrameTime = 0;
    Bounds m_bounds{{0, 0, 0}, {5000, 5000, 0.05f}};
    std::shared_ptr<Particle2DConfig> m_particleConfigVO;
    Ref<Transform> m_transform;
    bool m_isOver = false;
    bool m_IsPlayed = false;
    bool m_destroyed = false;
};

}  // namespace vorn
