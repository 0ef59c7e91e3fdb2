#pragma once
// Number reading shared by the pex and property-list readers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::particle_config {

// pi / 180 in single precision, as the effect formats' converters use it.
constexpr float kDegToRad = 0.017453292f;

// Decimal floating-point text with optional surrounding white space and sign,
// an exponent, or "inf"/"infinity"/"nan" in any case. A value too large for a
// float becomes an infinity of its sign, one too small a zero. Empty for
// anything else (nothing, a second number, thousands separators).
std::optional<float> ParseFloat(std::string_view text);
// Decimal integer text with optional surrounding white space and sign; empty
// for anything else, also when it does not fit 32 bits.
std::optional<int32_t> ParseInt(std::string_view text);
// Truncation towards zero; a value that does not fit (infinities, NaN) gives
// the smallest 32-bit integer, as the converters of the effect formats do.
int32_t TruncateToInt32(float v);
// Rounded down; out-of-range values as for TruncateToInt32.
int32_t FloorToInt32(float v);
// A value quoted for an error message, cut short when long.
std::string Quoted(std::string_view text);
// The lifespan rule of both readers: at least 0.01 (NaN too).
inline float AtLeastMinLife(float v) { return v > 0.01f ? v : 0.01f; }

}  // namespace vorn::particle_config
