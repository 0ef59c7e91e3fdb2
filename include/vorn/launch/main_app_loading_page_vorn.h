#pragma once
// The transition scene's component: reads the configuration again, frees
// memory, stops the sounds (not the music), cleans the event bus and shows the
// persistent "[LoadingPage]" overlay from the loading-page bundle.
#include "vorn/core/engine.h"
#include "vorn/core/export.h"

namespace vorn {

class VORN_API MainAppLoadingPage_Vorn : public Component {
public:
    bool configRead() const { return configRead_; }

protected:
    void Awake() override;
    void Start() override;

private:
    Task ReadConfig();
    bool configRead_ = false;
};

// Start-up services: initialises the online-services core with the
// environment "production"; success and failure are only logged and nothing
// waits for them.
class VORN_API StartUpServices_Vorn : public Component {
public:
    static constexpr const char* kEnvironment = "production";

protected:
    void Awake() override;
};

}  // namespace vorn
