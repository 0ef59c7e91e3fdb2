#pragma once
// A font asset: the font file's bytes under a name (the text renderer reads them).
#include <cstdint>
#include <string>
#include <vector>

#include "vorn/core/export.h"
#include "vorn/core/object.h"

namespace vorn {

class VORN_API Font : public Object {
public:
    Font() = default;
    Font(std::string name, std::vector<uint8_t> data) : name(std::move(name)), data(std::move(data)) {}
    std::string name;
    std::vector<uint8_t> data;
};

}  // namespace vorn
