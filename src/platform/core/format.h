#pragma once
// Number formatting independent of the process locale: "." and no grouping.
#include <charconv>
#include <cstdint>
#include <string>

namespace vorn {

// Shortest text that reads back to the same value.
std::string FormatDouble(double v);
std::string FormatFloat(float v);
inline std::string FormatInt(int64_t v) { return std::to_string(v); }
// Parses a whole decimal integer; false for anything else.
bool ParseInt64(const std::string& text, int64_t& out);
bool ParseInt32(const std::string& text, int32_t& out);
bool ParseDouble(const std::string& text, double& out);

}  // namespace vorn
