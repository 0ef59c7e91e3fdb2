#pragma once
// Reader of particle effects in the pex form: an XML document whose root
// "particleemitterconfig" holds one element per setting, values in attributes.
// The text is lower-cased first, so names match whatever their case. Angles in
// degrees become radians with the vertical axis flipped (negated), as does the
// tangential acceleration. Settings not mentioned keep the record's defaults;
// settings without a field (texture name, image data, blending) are ignored.
#include <optional>
#include <string>
#include <string_view>

#include "vorn/core/export.h"
#include "vorn/gamekit/particle2d_config.h"

namespace vorn {

class VORN_API PexConfig {
public:
    // The effect described by `pex`; empty, with the reason in *error, when the
    // text is not XML, has no "particleemitterconfig" root, or a setting lacks
    // an attribute or holds something that is not a number.
    static std::optional<Particle2DConfig> ParsePexConfig(std::string_view pex, std::string* error = nullptr);
};

}  // namespace vorn
