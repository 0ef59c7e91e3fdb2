#pragma once
// A loaded bundle file: named assets of typed kinds. (First form: a name only.)
#include <string>

#include "platform/core/object.h"

namespace vorn {

class AssetBundle : public Object {
public:
    explicit AssetBundle(std::string name) : name(std::move(name)) {}
    std::string name;
};

}  // namespace vorn
