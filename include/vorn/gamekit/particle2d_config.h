#pragma once
// The description of a 2D particle effect, as the pex and property-list readers
// fill it in. Angles are radians, times seconds, sizes and distances the
// emitter's local units, colours four floats 0..1. A value with a variance is
// varied per particle as base + variance * (2r - 1), r uniform in [0, 1].
#include <cstdint>
#include <memory>
#include <optional>

#include "vorn/core/export.h"
#include "vorn/core/math.h"
#include "vorn/core/object.h"
#include "vorn/gfx/gradient.h"
#include "vorn/gfx/sprite.h"
#include "vorn/gfx/texture.h"

namespace vorn {

enum class EmitterType : int32_t {
    GRAVITY = 0,  // velocity under gravity, radial and tangential acceleration
    RADIAL = 1,   // circling the emitter on a shrinking or growing radius
};

struct VORN_API Particle2DConfig {
    // The picture, shared as materials share theirs; one that has been
    // destroyed counts as none.
    std::shared_ptr<Sprite> sprite;    // optional: a rectangle of a texture
    std::shared_ptr<Texture> texture;  // the components fill it in
    Sprite* liveSprite() const { return sprite && sprite->IsAlive() ? sprite.get() : nullptr; }
    Texture* liveTexture() const { return texture && texture->IsAlive() ? texture.get() : nullptr; }
    // The picture's texture: the sprite's, else `texture`; null without one.
    std::shared_ptr<Texture> picture() const {
        if (Sprite* s = liveSprite(); s && s->texture()) return s->sharedTexture();
        return liveTexture() ? texture : nullptr;
    }
    EmitterType emitterType = EmitterType::GRAVITY;
    int32_t maxParticles = 500;  // pool size, clamped to 0..16383 by the emitter
    float emitterXVariance = 0, emitterYVariance = 0;
    float defaultDuration = 1;  // emission time when the effect does not loop
    bool isLooop = true;        // emit without end
    float lifespan = 2, lifespanVariance = 1.9f;
    float startSize = 70, startSizeVariance = 49.53f;
    float endSize = 10, endSizeVariance = 5;
    float emitAngle = -4.7123f, emitAngleVariance = -0.0349f;
    float startRotation = 0, startRotationVariance = 0;
    bool enableEndRotation = true;
    float endRotation = 0, endRotationVariance = 0;
    float speed = 100, speedVariance = 30;  // gravity emitter
    float gravityX = 0, gravityY = 0;       // gravity emitter
    float radialAcceleration = 0, radialAccelerationVariance = 0;
    float tangentialAcceleration = 0, tangentialAccelerationVariance = 0;
    float maxRadius = 100, maxRadiusVariance = 0;            // radial emitter: start radius
    float minRadius = 0, minRadiusVariance = 0;              // radial emitter: end radius
    float rotatePerSecond = 0, rotatePerSecondVariance = 0;  // radial emitter
    Color startColor{1, 0.3593508f, 0, 0.61960787f}, startColorVariance{0, 0, 0, 0};
    Color endColor{1, 0.3593508f, 0, 1}, endColorVariance{0, 0, 0, 0};
    bool enableLifeColor = false;        // multiply by lifeColors over the life
    std::optional<Gradient> lifeColors;  // evaluated at the life fraction 0..1
};

}  // namespace vorn
