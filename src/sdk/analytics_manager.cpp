#include "sdk/analytics_manager.h"

#include "platform/core/engine.h"
#include "platform/services/event_sink.h"

namespace vorn {

void AnalyticsManager::SendEvent(const std::string& eventName, const StringMap& param, bool isSDK) {
    Engine* e = Engine::CurrentOrNull();
    if (e && e->eventSink()) e->eventSink()->Write(eventName, param);
}

}  // namespace vorn
