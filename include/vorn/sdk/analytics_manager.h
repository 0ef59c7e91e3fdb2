#pragma once
// The single gate to the analytics service. Events sent before the service is
// ready wait in a queue and go out, in the order they were sent, once it is.
// The service starts on the first frame of the manager's object, which the
// first event (or Instance()) brings up.
#include <concepts>
#include <memory>
#include <string>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/ordered_map.h"
#include "vorn/services/analytics_service.h"

namespace vorn {

class VORN_API AnalyticsManager : public Component, public Singleton<AnalyticsManager> {
public:
    struct eventStruct {
        std::string eventName;
        std::shared_ptr<StringMap> param;  // the sender's map object; may be null
        bool isSDK = false;
    };

    // Reports an event with a copy of the map.
    static void SendEvent(const std::string& eventName, const StringMap& param = {}, bool isSDK = false);
    // Reports an event with the sender's own map object: while the event waits
    // in the queue, later changes to the map show in what is sent.
    template <class P>
    requires std::same_as<P, std::shared_ptr<StringMap>>
    static void SendEvent(const std::string& eventName, P param, bool isSDK = false) {
        SendShared(eventName, std::move(param), isSDK);
    }
    // Passed to the service once it is ready; a property set before is not kept.
    static void SetUserProperty(const std::string& name, const std::string& property);

    static bool analyticsInitialized();
    static const std::vector<eventStruct>& eventList();

    void Awake() override { ClaimSingleton(this, "[AnalyticsManager]"); }
    void Start() override;

private:
    struct Statics;
    static Statics* StaticsOrNull();
    static void SendShared(const std::string& eventName, std::shared_ptr<StringMap> param, bool isSDK);
    static void Deliver(Statics& st, const std::string& eventName, const StringMap* param);
    static void OnDependencies(Engine& engine, DependencyStatus status);
};

}  // namespace vorn
