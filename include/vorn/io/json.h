#pragma once
// Reading JSON that comes from outside (settings, configuration, remote lists,
// stored records, bundles): every such text goes through ParseJson, which
// refuses nesting deeper than kMaxJsonDepth before any document is built. Copying,
// comparing or printing a document recurses once per level, so a text nested
// 100,000 deep would otherwise end the process.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "vorn/core/export.h"

namespace vorn {

// The deepest nesting of arrays and objects accepted from outside.
inline constexpr int kMaxJsonDepth = 256;

// True when no array or object of the text lies deeper than `maxDepth` (a SAX
// pass that builds nothing). A text that is not JSON is not refused here.
VORN_API bool JsonDepthWithin(std::string_view text, int maxDepth = kMaxJsonDepth);

// The document, or empty with `error` set ("not a JSON text", or the depth
// refusal). Never throws.
VORN_API std::optional<nlohmann::json> ParseJson(std::string_view text, std::string* error = nullptr);
VORN_API std::optional<nlohmann::ordered_json> ParseJsonOrdered(std::string_view text, std::string* error = nullptr);

}  // namespace vorn
