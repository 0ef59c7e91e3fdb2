#pragma once
// A sprite: a named region of a texture. (First form: the name only.)
#include <string>

#include "platform/core/object.h"

namespace vorn {

class Sprite : public Object {
public:
    Sprite() = default;
    explicit Sprite(std::string name) : name(std::move(name)) {}
    std::string name;
};

}  // namespace vorn
