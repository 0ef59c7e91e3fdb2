/*
 * Converts numbers to and from text with std::to_chars and std::from_chars, reporting bad input
 * through a bool; the 32-bit parser range-checks the 64-bit result.
 */
#include "platform/core/format.h"

#include <cmath>
#include <limits>

namespace vorn {

std::string FormatDouble(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string FormatFloat(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

bool ParseInt64(const std::string& text, int64_t& out) {
    const char* b = text.data();
    const char* e = b + text.size();
    // from_chars takes a leading '-' but not a '+', so a '+' is skipped first.
    if (b != e && *b == '+') ++b;
    auto r = std::from_chars(b, e, out);
    // Trailing text fails here: "12x" stops at 'x', yet out already holds 12.
    return r.ec == std::errc() && r.ptr == e && b != e;
}

bool ParseInt32(const std::string& text, int32_t& out) {
    int64_t v;
    if (!ParseInt64(text, v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool ParseDouble(const std::string& text, double& out) {
    const char* b = text.data();
    const char* e = b + text.size();
    if (b != e && *b == '+') ++b;
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e && b != e;
}

}  // namespace vorn
