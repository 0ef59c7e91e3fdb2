/*
 * Turns text from particle config files into numbers without using the locale, and narrows floats
 * to integers with a defined result for every input. Both parsers trim the text, deal with the
 * sign themselves where std::from_chars would not, and accept a result only when the whole text is
 * consumed. They report failure as an empty optional.
 */
#include "gamekit/particles/config_numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vorn::particle_config {
namespace {

std::string_view Trim(std::string_view s) {
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// For a decimal text that does not fit a float: whether it is too large (rather
// than too small). The text has already matched the number pattern.
bool Overflows(std::string_view s) {
    // With no exponent, e is npos and substr(0, npos) takes the whole text as mantissa.
    size_t e = s.find_first_of("eE");
    std::string_view mant = s.substr(0, e);
    // Decimal position of the leading significant digit: 1 for "5", 0 for "0.5", -1 for "0.05".
    long lead = 0;
    bool seenDot = false, seenDigit = false;
    long intDigits = 0, zerosAfterDot = 0;
    for (char c : mant) {
        if (c == '.') {
            seenDot = true;
        } else if (c >= '0' && c <= '9') {
            if (!seenDigit && c == '0') {
                if (seenDot) ++zerosAfterDot;
                continue;
            }
            if (!seenDot) ++intDigits;
            seenDigit = true;
        }
    }
    if (!seenDigit) return false;
    // "123" gives 3 and "0.05" gives -1.
    lead = intDigits > 0 ? intDigits : -zerosAfterDot;
    long exp = 0;
    if (e != std::string_view::npos) {
        std::string_view x = s.substr(e + 1);
        bool neg = !x.empty() && x[0] == '-';
        if (!x.empty() && (x[0] == '-' || x[0] == '+')) x.remove_prefix(1);
        for (char c : x) {
            exp = exp * 10 + (c - '0');
            if (exp > 100000) break;  // far beyond any float either way
        }
        if (neg) exp = -exp;
    }
    // The text is already known not to fit, so its magnitude is far from 1 and the sign of the sum
    // decides: "12e38" gives 2 + 38 = 40, too large, and "0.05e-50" gives -51, too small.
    return lead + exp > 0;
}

}  // namespace

std::optional<float> ParseFloat(std::string_view text) {
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // from_chars takes a minus itself, so without this check "+-5" would pass.
    if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
    float v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (r.ptr != s.data() + s.size()) return std::nullopt;
    // from_chars leaves v untouched when out of range, so the value is chosen here.
    if (r.ec == std::errc::result_out_of_range)
        v = Overflows(s) ? std::numeric_limits<float>::infinity() : 0.0f;
    else if (r.ec != std::errc())
        return std::nullopt;
    return negative ? -v : v;
}

std::optional<int32_t> ParseInt(std::string_view text) {
    std::string_view s = Trim(text);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty() || s[0] == '+') return std::nullopt;
    int32_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

int32_t TruncateToInt32(float v) {
    // 2^31 is exactly representable; everything in [-2^31, 2^31) converts.
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

std::string Quoted(std::string_view text) {
    constexpr size_t kMax = 40;
    if (text.size() <= kMax) return "\"" + std::string(text) + "\"";
    return "\"" + std::string(text.substr(0, kMax)) + "...\"";
}

// Flooring comes first: -0.5 gives -1, where truncation alone gives 0.
int32_t FloorToInt32(float v) { return TruncateToInt32(std::floor(v)); }

}  // namespace vorn::particle_config
