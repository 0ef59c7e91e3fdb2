#pragma once
// An audio clip: a name and its length in seconds (decoded samples come with the audio backend).
#include <memory>
#include <string>

#include "platform/core/object.h"

namespace vorn {

class AudioClip : public Object {
public:
    AudioClip() = default;
    AudioClip(std::string name, double lengthSeconds) : name(std::move(name)), length(lengthSeconds) {}
    std::string name;
    double length = 0;  // seconds
};

}  // namespace vorn
