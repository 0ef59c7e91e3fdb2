#pragma once
// Where analytics events end up: the host's sink (a JSON-lines file in vorn-host).
#include <string>

#include "vorn/core/export.h"
#include "vorn/core/ordered_map.h"

namespace vorn {

class VORN_API EventSink {
public:
    virtual ~EventSink() = default;
    virtual void Write(const std::string& name, const StringMap& params) = 0;
};

}  // namespace vorn
