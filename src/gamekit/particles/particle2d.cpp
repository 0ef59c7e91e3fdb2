/*
 * Simulates a 2D particle emitter on the CPU and writes each live particle as a quad into one
 * mesh. Live particles fill the front of a fixed pool, and slot i of the pool owns vertices 4i to
 * 4i+3, so births and deaths only move the live count. AdvanceTime runs a frame in order: age and
 * remove, emit, write quads, hand the arrays to the mesh. Init has to come before
 * SetParticle2DConfigVO, which sizes the pool and replaces the default emission rate. An emission
 * time of exactly 0 means emission has ended, while kForever never counts down.
 */
#include "vorn/gamekit/particle2d.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "gamekit/particles/particle_math.h"
#include "vorn/core/engine.h"

namespace vorn {
namespace {

using particle_math::Float4;
using particle_math::SinCos;

// Advances the caller's state in place, so successive calls walk one repeatable sequence.
uint64_t SplitMix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The engine's sequence of emitter seeds.
struct ParticleSeedState {
    uint64_t seed = 0;
    uint64_t made = 0;  // emitters seeded since the last SetEngineSeed
};

// A colour channel varied only when its variance is not 0 (no draw otherwise).
float VaryChannel(ParticleRandom& random, float base, float variance) {
    // With base 0.5, variance 0.2 and a draw of 0.75 the result is 0.5 + 0.2 * 0.5 = 0.6.
    return variance != 0 ? base + variance * (random.Value() * 2.0f - 1.0f) : base;
}

}  // namespace

// ---- random numbers ---------------------------------------------------------------

void ParticleRandom::Seed(uint64_t seed) { state_ = seed; }

// Keeps the top 24 bits, which a float holds exactly, so the result lies in [0, 1) and can't round
// up to 1.
float ParticleRandom::Value() { return static_cast<float>(SplitMix64(state_) >> 40) * 0x1p-24f; }

// Also restarts the emitter count, so the same seed followed by the same order of emitter creation
// repeats the same effects. Without a current engine the call does nothing.
void ParticleRandom::SetEngineSeed(uint64_t seed) {
    if (Engine* e = Engine::CurrentOrNull()) e->State<ParticleSeedState>() = {seed, 0};
}

// Each emitter gets its own seed from the engine seed and its creation number, starting at 1.
// Without an engine, all emitters start from seed 0 and so share one sequence.
ParticleRandom ParticleRandom::ForNewEmitter() {
    Engine* e = Engine::CurrentOrNull();
    if (!e) return ParticleRandom(0);
    ParticleSeedState& s = e->State<ParticleSeedState>();
    uint64_t mix = s.seed ^ (0xD1B54A32D192ED03ull * ++s.made);
    return ParticleRandom(SplitMix64(mix));
}

// ---- pool and mesh ----------------------------------------------------------------

Particle2D::Particle2D() = default;
Particle2D::~Particle2D() = default;

std::unique_ptr<PDParticle> Particle2D::CreateParticle() { return std::make_unique<PDParticle>(); }

// Rebuilds the pool and all mesh arrays for the clamped size. Everything that depends on the slot
// number alone (depth, texture coordinates, indices) is written here once, and the per-frame code
// relies on it staying put.
void Particle2D::set_capacity(int32_t value) {
    m_Capacity = std::clamp(value, 0, MAX_NUM_PARTICLES);
    const size_t n = static_cast<size_t>(m_Capacity);
    std::vector<std::unique_ptr<PDParticle>> pool;
    pool.reserve(n);
    for (size_t i = 0; i < n; ++i) pool.push_back(CreateParticle());
    m_Particles = std::move(pool);
    // The live count stays, but never beyond the new pool.
    m_NumParticles = std::min(m_NumParticles, m_Capacity);

    // Each slot takes four vertices and six indices.
    m_Vertices.assign(4 * n, Vector3{});
    m_Uvs.assign(4 * n, Vector2{});
    m_Colors.assign(4 * n, Color32{});
    m_Triangles.assign(6 * n, 0);
    ComputeCellUv();
    for (size_t i = 0; i < n; ++i) {
        // Gives each slot its own depth, so overlapping quads don't share a plane: slot 0 is at 0,
        // slot 100 at -0.004. Later writes touch only x and y.
        const float z = static_cast<float>(-4 * static_cast<int32_t>(i)) * 0.00001f;
        const int32_t v = static_cast<int32_t>(4 * i);
        for (size_t k = 0; k < 4; ++k) {
            m_Vertices[4 * i + k] = {0, 0, z};
            m_Uvs[4 * i + k] = m_CellUv[k];
        }
        // Two triangles share the diagonal from corner 0 to corner 2; slot 1 gets 6, 5, 4 and 4,
        // 7, 6.
        int32_t* t = &m_Triangles[6 * i];
        t[0] = v + 2, t[1] = v + 1, t[2] = v, t[3] = v, t[4] = v + 3, t[5] = v + 2;
    }
    GiveAllToMesh();
    // Fills the pool in about one mean lifetime: 100 particles living 2 seconds give 50 per
    // second. A lifespan of 0 or less keeps the earlier rate.
    if (m_particleConfigVO && m_particleConfigVO->lifespan > 0)
        emissionRate = static_cast<float>(m_Capacity) / m_particleConfigVO->lifespan;
}

// A sprite's rectangle takes precedence over the whole texture. The fallback of 2 by 2 gives a
// half size of 1, so an untextured particle at scale 1 reaches one unit from its centre.
Vector2 Particle2D::TextureSize() const {
    if (m_particleConfigVO) {
        if (const Sprite* s = m_particleConfigVO->liveSprite()) return {s->rect().width, s->rect().height};
        if (const Texture* t = m_particleConfigVO->liveTexture())
            return {static_cast<float>(t->width()), static_cast<float>(t->height())};
    }
    return {2, 2};
}

// The corners run top left, bottom left, bottom right, top right, the same order in which
// WriteQuads places the vertices. A 64 by 64 sprite at (64, 0) in a 256 by 128 texture covers u
// 0.25 to 0.5 and v 0 to 0.5.
void Particle2D::ComputeCellUv() {
    const Sprite* s = m_particleConfigVO ? m_particleConfigVO->liveSprite() : nullptr;
    const Texture2D* tex = s ? s->texture() : nullptr;
    if (tex && tex->width() > 0 && tex->height() > 0) {
        const Rect& r = s->rect();
        const float tw = static_cast<float>(tex->width()), th = static_cast<float>(tex->height());
        m_CellUv[0] = {r.x / tw, (r.y + r.height) / th};
        m_CellUv[1] = {r.x / tw, r.y / th};
        m_CellUv[2] = {(r.x + r.width) / tw, r.y / th};
        m_CellUv[3] = {(r.x + r.width) / tw, (r.y + r.height) / th};
    } else {
        m_CellUv[0] = {0, 1};
        m_CellUv[1] = {0, 0};
        m_CellUv[2] = {1, 0};
        m_CellUv[3] = {1, 1};
    }
}

// The frame loop does not refresh texture coordinates, so this is needed after the sprite changes
// without a change of capacity.
void Particle2D::UpdateUV() {
    ComputeCellUv();
    for (size_t i = 0; i < m_Uvs.size(); ++i) m_Uvs[i] = m_CellUv[i % 4];
    GiveUvsToMesh();
}

// Puts all four corners on one point, so the quad has no area and draws nothing while the index
// list stays constant. The mesh sees it only after GiveVerticesToMesh.
void Particle2D::CollapseSlot(int32_t i) {
    Vector3* q = &m_Vertices[4 * static_cast<size_t>(i)];
    for (int k = 0; k < 4; ++k) q[k].x = q[k].y = 0;
}

// ---- set-up, start and stop ---------------------------------------------------------

void Particle2D::Init(Transform* trans, bool isPlayOnAwake) {
    // Makes a new mesh each time, so a holder of the earlier one has to fetch it again. The live
    // count and the random state are left as they are.
    m_transform = trans;
    m_Mesh = std::make_shared<Mesh>();
    m_Mesh->name = "Particle2D";
    m_Mesh->MarkDynamic();
    if (!m_Vertices.empty()) GiveAllToMesh();  // already sized: the new mesh gets the arrays
    m_destroyed = false;
    m_FrameTime = 0;
    emitterX = emitterY = 0;
    if (isPlayOnAwake) {
        emissionTime = kForever;
        m_IsPlayed = true;
    }
    emissionRate = 10;
    // The box is a fixed large size and only its centre follows the transform later; it is not
    // measured from the particles.
    m_bounds = {trans ? trans->position() : Vector3{}, {5000, 5000, 0.05f}};
}

// A null config leaves the emitter idle, since AdvanceTime returns at once without one.
void Particle2D::SetParticle2DConfigVO(std::shared_ptr<Particle2DConfig> config, bool prewarm) {
    m_particleConfigVO = std::move(config);
    if (!m_particleConfigVO) return;
    const Particle2DConfig& c = *m_particleConfigVO;
    // Has to precede the prewarm, because AdvanceTime emits only while the emission time is above
    // 0.
    emissionTime = c.isLooop ? kForever : c.defaultDuration;
    set_capacity(c.maxParticles);
    if (prewarm && c.isLooop) {
        // One step of a whole lifetime is enough, as Emit ages each newborn by the time left over:
        // with a life of 2 and a rate of 50, the ages come out near 2, 1.98, 1.96 and so on.
        float t = Vary(c.lifespan, c.lifespanVariance);
        AdvanceTime(t > 0 ? t : 0);
    }
}

// NaN stands for no given duration and picks the config's own, or kForever for a looping or absent
// config. With a rate of 0 the emitter counts as played but its emission time is untouched.
void Particle2D::Play(float duration) {
    m_IsPlayed = true;
    if (emissionRate == 0) return;
    if (!std::isnan(duration))
        emissionTime = duration;
    else
        emissionTime =
            m_particleConfigVO && !m_particleConfigVO->isLooop ? m_particleConfigVO->defaultDuration : kForever;
}

// Without clearing, live particles age out normally and the last death calls OnComplete. Clearing
// removes them at once, so that death never happens.
void Particle2D::Stop(bool clearParticles) {
    emissionTime = 0;
    if (clearParticles) Clear();
}

// Sends the vertices itself, because AdvanceTime gives the mesh nothing while no particle lives.
void Particle2D::Clear() {
    m_NumParticles = 0;
    for (auto& v : m_Vertices) v.x = v.y = 0;
    GiveVerticesToMesh();
}

void Particle2D::Populate(int32_t count) {
    if (!m_particleConfigVO) return;
    // The upper bound is the number of free slots, which can't be negative because the live count
    // never exceeds the capacity.
    count = std::clamp(count, 0, m_Capacity - m_NumParticles);  // a negative count adds nothing
    for (int32_t k = 0; k < count; ++k) {
        PDParticle& p = *m_Particles[static_cast<size_t>(m_NumParticles + k)];
        InitParticle(p);
        // A random share of each particle's own life makes the group look as if it had been
        // running for a while.
        AdvanceParticle(p, random.Value() * p.totalTime);
    }
    m_NumParticles += count;
}

// Assigning fresh containers releases their memory, which clear() would keep. The flag then stops
// AdvanceTime until Init is called again.
void Particle2D::Destroy() {
    m_Particles = decltype(m_Particles)();
    m_Vertices = decltype(m_Vertices)();
    m_Uvs = decltype(m_Uvs)();
    m_Colors = decltype(m_Colors)();
    m_Triangles = decltype(m_Triangles)();
    m_NumParticles = 0;
    m_particleConfigVO.reset();
    m_transform.reset();
    m_Mesh.reset();
    m_destroyed = true;
}

// ---- one particle -------------------------------------------------------------------

Vector2 Particle2D::WorldOriginInLocal() const {
    // For an unrotated, unscaled emitter at (10, 0) this gives (-10, 0). Callers check m_transform
    // first.
    Vector3 o = m_transform->InverseTransformPoint({0, 0, 0});
    return {o.x, o.y};
}

// Needs a config. The order of the random draws is part of the result: moving one changes every
// effect that runs from a given seed.
void Particle2D::InitParticle(PDParticle& p) {
    const Particle2DConfig& c = *m_particleConfigVO;
    // 1. Life; a particle without one is not born.
    const float life = Vary(c.lifespan, c.lifespanVariance);
    p.currentTime = 0;
    p.totalTime = life > 0 ? life : 0;
    // The divisions by life below need it positive. The remaining fields keep their old values, so
    // callers have to look at totalTime.
    if (!(life > 0)) return;
    // 2-3. Birth point. In world space the point is kept in the frame whose
    // origin the quads are later drawn from (see WorldOriginInLocal).
    float ex = emitterX, ey = emitterY;
    // An emitter at x = 10 stores 10, and drawing adds -10, so the particle appears on the
    // emitter. Once the emitter has moved to 12 the offset is -12, the particle is at local -2,
    // and it stays at world 10.
    if (simulationSpace == ParticleSimulationSpace::World && c.emitterType == EmitterType::GRAVITY && m_transform) {
        Vector2 o = WorldOriginInLocal();
        ex -= o.x;
        ey -= o.y;
    }
    p.x = Vary(ex, c.emitterXVariance);
    p.y = Vary(ey, c.emitterYVariance);
    // The start point leaves out the position variance, so radial acceleration points away from
    // the emitter's centre and not from the particle's own birth point.
    p.startX = ex;
    p.startY = ey;
    // 4. Initial velocity.
    const float a = Vary(c.emitAngle, c.emitAngleVariance);
    const float s = Vary(c.speed, c.speedVariance);
    p.velocityX = s * std::cos(a);
    p.velocityY = s * std::sin(a);
    // 5-7. Radial emitter values and accelerations.
    p.emitRadius = Vary(c.maxRadius, c.maxRadiusVariance);
    // Reaches the drawn minimum radius just as life ends: from 100 to 0 in 2 seconds is -50 per
    // second.
    p.emitRadiusDelta = (Vary(c.minRadius, c.minRadiusVariance) - p.emitRadius) / life;
    p.emitRotation = Vary(c.emitAngle, c.emitAngleVariance);
    p.emitRotationDelta = Vary(c.rotatePerSecond, c.rotatePerSecondVariance);
    p.radialAcceleration = Vary(c.radialAcceleration, c.radialAccelerationVariance);
    p.tangentialAcceleration = Vary(c.tangentialAcceleration, c.tangentialAccelerationVariance);
    // 8. Size, as a scale of the picture.
    float s0 = Vary(c.startSize, c.startSizeVariance);
    float s1 = Vary(c.endSize, c.endSizeVariance);
    if (c.liveTexture()) {
        // The floor keeps the scale above zero when variance pushes a size to 0 or below.
        s0 = std::max(s0, 0.1f);
        s1 = std::max(s1, 0.1f);
        // Sizes are measured against the picture's width alone, so its proportions hold: size 32
        // on a picture 64 wide gives scale 0.5.
        const float tw = TextureSize().x;
        p.scale = s0 / tw;
        p.scaleDelta = ((s1 - s0) / life) / tw;
    } else {
        p.scale = 1;
        p.scaleDelta = 0;
    }
    // 9. Colours.
    Color c0{VaryChannel(random, c.startColor.r, c.startColorVariance.r),
             VaryChannel(random, c.startColor.g, c.startColorVariance.g),
             VaryChannel(random, c.startColor.b, c.startColorVariance.b),
             VaryChannel(random, c.startColor.a, c.startColorVariance.a)};
    Color c1{VaryChannel(random, c.endColor.r, c.endColorVariance.r),
             VaryChannel(random, c.endColor.g, c.endColorVariance.g),
             VaryChannel(random, c.endColor.b, c.endColorVariance.b),
             VaryChannel(random, c.endColor.a, c.endColorVariance.a)};
    p.colorArgb = c0;
    // Channel changes are per second, so StepParticle only has to multiply them by the time step.
    p.colorArgbDelta = {(c1.r - c0.r) / life, (c1.g - c0.g) / life, (c1.b - c0.b) / life, (c1.a - c0.a) / life};
    // 10. Rotation.
    p.rotation = Vary(c.startRotation, c.startRotationVariance);
    // Drawn even when end rotation is off, so the flag does not shift the random sequence.
    const float e = Vary(c.endRotation, c.endRotationVariance);
    p.rotationDelta = c.enableEndRotation ? (e - p.rotation) / life : 0;
}

void Particle2D::AdvanceParticle(PDParticle& p, float t) { StepParticle(p, t); }

// Shared by AdvanceParticle and the direct path in AdvanceTime, so both give the same motion.
[[gnu::always_inline]] inline void Particle2D::StepParticle(PDParticle& p, float t) const {
    const Particle2DConfig& c = *m_particleConfigVO;
    // Clips the step to the life left, so sizes and colours stop at their end values: at 1.9 of 2
    // seconds, a step of 0.5 becomes 0.1.
    t = std::min(t, p.totalTime - p.currentTime);
    p.currentTime += t;
    if (c.emitterType == EmitterType::RADIAL) {
        // Radial particles have no velocity of their own; the position is rebuilt from angle and
        // radius, so they all follow when emitterX or emitterY changes.
        p.emitRotation += p.emitRotationDelta * t;
        p.emitRadius += p.emitRadiusDelta * t;
        float s, co;
        SinCos(p.emitRotation, s, co);
        p.x = emitterX - co * p.emitRadius;
        p.y = emitterY - s * p.emitRadius;
    } else {
        const float dx = p.x - p.startX, dy = p.y - p.startY;
        // A particle still on its start point has distance 0. The minimum avoids dividing by it,
        // and the direction becomes (0, 0), leaving gravity alone to act.
        const float d = std::max(std::sqrt(dx * dx + dy * dy), 0.01f);
        const float rx = dx / d, ry = dy / d;
        // The tangential direction is the radial one turned a quarter circle, (-ry, rx).
        const float ax = c.gravityX + rx * p.radialAcceleration - ry * p.tangentialAcceleration;
        const float ay = c.gravityY + ry * p.radialAcceleration + rx * p.tangentialAcceleration;
        // Velocity changes before position, so the new speed already counts in this step; swapping
        // the two would alter every path.
        p.velocityX += ax * t;
        p.velocityY += ay * t;
        p.x += p.velocityX * t;
        p.y += p.velocityY * t;
    }
    particle_math::Store(p.colorArgb, particle_math::Load(p.colorArgb) + particle_math::Load(p.colorArgbDelta) * t);
    p.scale += p.scaleDelta * t;
    p.rotation += p.rotationDelta * t;
    p.color = p.colorArgb;
}

// ---- one frame ----------------------------------------------------------------------

void Particle2D::AdvanceTime(float passedTime) {
    // A particle that reaches its end in this frame is still drawn and is removed in the next one.
    if (m_destroyed || !m_particleConfigVO) return;
    const int32_t capacityAtStart = m_Capacity;
    // The base emitter's own step is called directly (inlined into the loop).
    const bool ownSteps = typeid(*this) == typeid(Particle2D);

    // 1. Ageing: a dead particle swaps with the last live one, whose slot collapses.
    int32_t i = 0;
    // The index stays put after a removal, because the particle swapped in has not been aged yet:
    // with 5 live and slot 1 dead, slot 4 moves to 1, the count drops to 4 and slot 1 is visited
    // again.
    while (i < m_NumParticles) {
        PDParticle& p = *m_Particles[static_cast<size_t>(i)];
        if (p.currentTime < p.totalTime) {
            if (ownSteps)
                StepParticle(p, passedTime);
            else
                AdvanceParticle(p, passedTime);
            ++i;
            continue;
        }
        const int32_t last = m_NumParticles - 1;
        // Only the pointers swap, and the dead object stays in the pool for the next birth.
        if (i != last) std::swap(m_Particles[static_cast<size_t>(i)], m_Particles[static_cast<size_t>(last)]);
        CollapseSlot(last);
        --m_NumParticles;
        if (m_NumParticles == 0 && emissionTime == 0) {
            // The callback may destroy this emitter or drop its config, so both are checked again
            // before going on.
            OnComplete();
            if (m_destroyed || !m_particleConfigVO) return;
        }
    }

    // 2. Emission.
    if (emissionTime > 0) {
        Emit(passedTime, capacityAtStart);
        if (emissionTime != kForever) {
            // Emission gets the whole frame first and the time is reduced afterwards. Clamping to
            // exactly 0 is what lets the equality tests for the end work.
            const float rest = emissionTime - passedTime;
            emissionTime = rest > 0 ? rest : 0;
            // Covers an emission that ends with nothing alive, where no later death would report
            // completion.
            if (m_NumParticles == 0 && emissionTime == 0) {
                OnComplete();
                if (m_destroyed || !m_particleConfigVO) return;
            }
        }
    }

    // 3-4. Quads, in world space drawn from the world origin as seen from the emitter.
    Vector2 offset{0, 0};
    if (simulationSpace == ParticleSimulationSpace::World && m_particleConfigVO->emitterType == EmitterType::GRAVITY &&
        m_transform)
        offset = WorldOriginInLocal();
    WriteQuads(offset);

    // 5. Hand the frame to the mesh while anything lives.
    if (m_NumParticles > 0) {
        if (emissionTime == 0)
            for (int32_t k = m_NumParticles; k < m_Capacity; ++k) CollapseSlot(k);
        GiveVerticesToMesh();
        GiveColorsToMesh();
        if (Transform* t = m_transform.get()) m_bounds.center = t->position();
        if (m_Mesh) m_Mesh->SetBounds(m_bounds);
        m_isOver = false;
    } else {
        m_isOver = true;
    }
}

// m_FrameTime holds the time still owed and carries over between frames. At 10 per second, a step
// of 0.25 from 0 births particles aged 0.25, 0.15 and 0.05 and leaves -0.05, so the next birth
// falls 0.05 into the following frame.
void Particle2D::Emit(float passedTime, int32_t capacity) {
    // A rate of 0 or less (or NaN) emits nothing and leaves the accumulator alone.
    if (!(emissionRate > 0)) return;
    const float interval = 1.0f / emissionRate;
    // A callback earlier in the frame may have made the pool smaller.
    capacity = std::min(capacity, static_cast<int32_t>(m_Particles.size()));
    m_FrameTime += passedTime;
    while (m_FrameTime > 0) {
        if (m_NumParticles < capacity) {
            PDParticle& p = *m_Particles[static_cast<size_t>(m_NumParticles)];
            InitParticle(p);
            // A stillborn particle uses up its interval but takes no slot.
            if (p.totalTime > 0) {
                AdvanceParticle(p, m_FrameTime);
                ++m_NumParticles;
            }
        } else if (m_FrameTime > interval * 1024 && std::isfinite(m_FrameTime)) {
            // A full pool only uses up the accumulator: do the remaining steps at once.
            const double n = std::ceil(static_cast<double>(m_FrameTime) / interval);
            // With an interval of 0.01 and 20.005 owed, 2001 steps leave about -0.005. The next
            // line corrects a remainder that rounding left above zero.
            m_FrameTime = static_cast<float>(static_cast<double>(m_FrameTime) - n * interval);
            if (m_FrameTime > 0) m_FrameTime -= interval;
            break;
        }
        // An infinite accumulator ends here too, since subtracting from infinity leaves it
        // unchanged.
        const float next = m_FrameTime - interval;
        if (next == m_FrameTime) {  // the interval is lost in the accumulator: it would never run out
            m_FrameTime = 0;
            break;
        }
        m_FrameTime = next;
    }
}

// Writes colours and x and y for the live slots only; the arrays reach the mesh later in
// AdvanceTime.
void Particle2D::WriteQuads(Vector2 offset) {
    const Particle2DConfig& c = *m_particleConfigVO;
    const Vector2 size = TextureSize();
    const float halfW = size.x * 0.5f, halfH = size.y * 0.5f;
    const Float4 tint = particle_math::Load(color);
    const Gradient* life = c.enableLifeColor && c.lifeColors ? &*c.lifeColors : nullptr;
    Vector3* vertices = m_Vertices.data();
    Color32* colors = m_Colors.data();
    const std::unique_ptr<PDParticle>* pool = m_Particles.data();
    const int32_t n = m_NumParticles;
    for (int32_t i = 0; i < n; ++i) {
        const PDParticle& p = *pool[i];
        // The particle's colour, the emitter's tint and the optional gradient over life multiply
        // together, and only the product is reduced to 8 bits.
        Float4 pc = particle_math::Load(p.color) * tint;
        if (life && p.totalTime > 0) pc *= particle_math::Load(life->Evaluate(p.currentTime / p.totalTime));
        const Color32 c32 = particle_math::To8Bit(pc);
        Color32* qc = colors + 4 * i;
        qc[0] = qc[1] = qc[2] = qc[3] = c32;

        const float hx = halfW * p.scale, hy = halfH * p.scale;
        const float cx = offset.x + p.x, cy = offset.y + p.y;
        Vector3* q = vertices + 4 * i;
        // The same corners as below with sine 0 and cosine 1, without the trigonometry.
        if (p.rotation == 0) {
            q[0].x = cx - hx, q[0].y = cy + hy;
            q[1].x = cx - hx, q[1].y = cy - hy;
            q[2].x = cx + hx, q[2].y = cy - hy;
            q[3].x = cx + hx, q[3].y = cy + hy;
        } else {
            float si, co;
            SinCos(p.rotation, si, co);
            // Each corner is turned about the centre before the centre is added: at a quarter turn
            // the corner (-1, 1) goes to (-1, -1).
            q[0].x = cx - co * hx - si * hy, q[0].y = cy - si * hx + co * hy;
            q[1].x = cx - co * hx + si * hy, q[1].y = cy - si * hx - co * hy;
            q[2].x = cx + co * hx + si * hy, q[2].y = cy + si * hx - co * hy;
            q[3].x = cx + co * hx - si * hy, q[3].y = cy + si * hx + co * hy;
        }
    }
}

// There is no mesh before Init or after Destroy, so these hand-over methods then do nothing. Init
// passes on arrays that were sized earlier.
void Particle2D::GiveVerticesToMesh() {
    if (m_Mesh) m_Mesh->SetVertices(m_Vertices);
}
void Particle2D::GiveColorsToMesh() {
    if (m_Mesh) m_Mesh->SetColors32(m_Colors);
}
void Particle2D::GiveUvsToMesh() {
    if (m_Mesh) m_Mesh->SetUVs(m_Uvs);
}
void Particle2D::GiveAllToMesh() {
    if (!m_Mesh) return;
    // Triangles last: the mesh never holds indices beyond its vertices.
    m_Mesh->SetVertices(m_Vertices);
    m_Mesh->SetUVs(m_Uvs);
    m_Mesh->SetColors32(m_Colors);
    m_Mesh->SetTriangles(m_Triangles);
}

}  // namespace vorn
