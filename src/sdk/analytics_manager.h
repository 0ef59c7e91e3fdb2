#pragma once
// Plain analytics events with a string map of parameters (insertion order kept).
#include <string>

#include "platform/core/ordered_map.h"

namespace vorn {

class AnalyticsManager {
public:
    // Reports an event to the engine's event sink.
    static void SendEvent(const std::string& eventName, const StringMap& param = {}, bool isSDK = false);
};

}  // namespace vorn
