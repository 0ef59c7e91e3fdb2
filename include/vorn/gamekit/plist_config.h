#pragma once
// Reader of particle effects in the property-list form: "plist/dict" holds
// alternating "key" and value elements; every setting is read as a number.
// Key names match whatever their case. Angles and rotations in degrees become
// radians through (360 - degrees) * (-pi / 180), their variances through
// degrees * (-pi / 180); the tangential acceleration is taken as it stands.
// Settings not mentioned keep the record's defaults; other keys are skipped.
#include <optional>
#include <string>
#include <string_view>

#include "vorn/core/export.h"
#include "vorn/gamekit/particle2d_config.h"

namespace vorn {

class VORN_API PlistConfig {
public:
    // The effect described by `plist`; empty, with the reason in *error, when
    // the text is not XML, has no "plist/dict", a key has no element after it
    // or a known setting's value is not a number.
    static std::optional<Particle2DConfig> ParsePlistConfig(std::string_view plist, std::string* error = nullptr);
};

}  // namespace vorn
