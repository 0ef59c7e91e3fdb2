#pragma once
// Inline helpers of the emitter's per-frame loops, which run once per live
// particle: sine and cosine without a library call, and the 8-bit colour
// conversion without one.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vorn/core/math.h"

namespace vorn::particle_math {

// Sine and cosine of a float angle. The reduction by pi/2 and the series run
// in double, so the results are the float roundings of the true values (as
// the library's would be) up to the last bit in rare cases. Very large angles
// go to the library.
inline void SinCos(float angle, float& s, float& c) {
    const double x = angle;
    if (!(std::fabs(x) < 1e5)) {
        s = std::sin(angle);
        c = std::cos(angle);
        return;
    }
    constexpr double kTwoOverPi = 0.63661977236758134308;
    constexpr double kPiOver2Hi = 1.57079632673412561417;  // pi/2 split in two for an exact reduction
    constexpr double kPiOver2Lo = 6.07710050650619224932e-11;
    constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52: adding and taking away rounds to an integer
    const double k = (x * kTwoOverPi + kRound) - kRound;
    const double r = (x - k * kPiOver2Hi) - k * kPiOver2Lo;  // |r| <= pi/4
    // Series to r^9 and r^10 (their truncation error, below 2e-9, is far inside
    // a float's rounding), grouped so that the terms are computed side by side.
    constexpr double s3 = -1.0 / 6, s5 = 1.0 / 120, s7 = -1.0 / 5040, s9 = 1.0 / 362880;
    constexpr double c2 = -0.5, c4 = 1.0 / 24, c6 = -1.0 / 720, c8 = 1.0 / 40320, c10 = -1.0 / 3628800;
    const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const double sr = r * ((1 + r2 * s3) + r4 * (s5 + r2 * s7) + r8 * s9);
    const double cr = (1 + r2 * c2) + r4 * (c4 + r2 * c6) + r8 * (c8 + r2 * c10);
    // The quadrant picks which series gives which value and their signs.
    // Particle angles are all over the circle, so this is done on the bits
    // (an exact select and sign flip) rather than by branches or tables.
    const uint64_t q = static_cast<uint64_t>(static_cast<int64_t>(k));
    uint64_t sb, cb;
    std::memcpy(&sb, &sr, sizeof sb);
    std::memcpy(&cb, &cr, sizeof cb);
    const uint64_t swap = 0 - (q & 1);
    uint64_t sinBits = (sb & ~swap) | (cb & swap);
    uint64_t cosBits = (cb & ~swap) | (sb & swap);
    sinBits ^= ((q >> 1) & 1) << 63;
    cosBits ^= (((q + 1) >> 1) & 1) << 63;
    double sd, cd;
    std::memcpy(&sd, &sinBits, sizeof sd);
    std::memcpy(&cd, &cosBits, sizeof cd);
    s = static_cast<float>(sd);
    c = static_cast<float>(cd);
}

// A colour channel as 8 bits: clamped to 0..1 (NaN reads as 0), times 255,
// rounded to nearest with ties to even (adding and taking away 2^23 rounds
// a float in 0..255 to an integer in the current, nearest-even, mode).
inline uint8_t To8Bit(float c) {
    c = c > 0 ? c : 0;  // two selects, no branches
    c = c < 1 ? c : 1;
    return static_cast<uint8_t>(static_cast<int32_t>((c * 255.0f + 8388608.0f) - 8388608.0f));
}

// Four floats handled at once (the compiler's vector extension: one SIMD
// register where the target has them, plain code elsewhere).
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

inline Float4 Load(const Color& c) {
    Float4 v;
    std::memcpy(&v, &c, sizeof v);
    return v;
}
inline void Store(Color& c, Float4 v) { std::memcpy(static_cast<void*>(&c), &v, sizeof v); }

// The four channels as 8 bits each, as To8Bit does them one by one.
inline Color32 To8Bit(Float4 c) {
    const Float4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    c = c > zero ? c : zero;
    c = c < one ? c : one;
    const Float4 shift = {8388608.0f, 8388608.0f, 8388608.0f, 8388608.0f};
    // c * 255 + 2^23 holds the rounded integer in its low mantissa bits.
    const Float4 scaled = c * 255.0f + shift;
    Int4 bits;
    std::memcpy(&bits, &scaled, sizeof bits);
    return {static_cast<uint8_t>(bits[0]), static_cast<uint8_t>(bits[1]), static_cast<uint8_t>(bits[2]),
            static_cast<uint8_t>(bits[3])};
}

}  // namespace vorn::particle_math
