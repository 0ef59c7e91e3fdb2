#pragma once
// A text or raw-bytes asset.
#include <cstdint>
#include <string>
#include <vector>

#include "vorn/core/export.h"
#include "vorn/core/object.h"

namespace vorn {

class VORN_API TextAsset : public Object {
public:
    TextAsset() = default;
    TextAsset(std::string name, std::vector<uint8_t> bytes) : name(std::move(name)), bytes(std::move(bytes)) {}
    std::string name;
    std::vector<uint8_t> bytes;
    std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

}  // namespace vorn
