#pragma once
// An audio clip: a name and its length in seconds. (First form: no samples.)
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/object.h"

namespace vorn {

class AudioClip : public Object {
public:
    AudioClip() = default;
    AudioClip(std::string name, double lengthSeconds) : name(std::move(name)), length(lengthSeconds) {}
    // Decodes clip bytes; null when they are not a clip.
    static std::shared_ptr<AudioClip> FromBytes(std::string name, const std::vector<uint8_t>& bytes);
    std::string name;
    double length = 0;  // seconds
};

}  // namespace vorn
