#pragma once
// An engine on temporary folders with the promotion server on the HTTPS test
// server, the analytics events recorded and the test advertising SDK.
#include <gtest/gtest.h>

#include <memory>

#include "support/event_recorder.h"
#include "support/https_server.h"
#include "support/temp_dir.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"
#include "vorn/sdk/analytics_manager.h"
#include "vorn/sdk/sdk_manager_vorn.h"
#include "vorn/services/ad_sdk.h"

namespace vorn::test {

struct SdkFixture : ::testing::Test {
    TempDir data;
    TestHttpsServer server;
    std::unique_ptr<Engine> engine;
    std::shared_ptr<EventRecorder> events;
    std::shared_ptr<TestAdSdk> ads;

    void SetUp() override { Log::SetConsoleEnabled(false); }

    // A fresh engine on the same folders (a new run of the app).
    SDKManager_Vorn* Start(bool tablet = false, RuntimePlatform platform = RuntimePlatform::Android,
                           TestAdSdk::Options adOptions = {}) {
        engine.reset();
        engine = std::make_unique<Engine>();
        engine->app().platform = platform;
        engine->app().persistentDataPath = data.path();
        engine->app().temporaryCachePath = data.path();
        engine->app().version = "2.0.1";
        engine->app().identifier = "com.vorn.demo";
        engine->settings().Set("host.tablet", tablet);
        engine->settings().Set("promotion_server_root", server.Url("/promo/"));
        server.InstallOn(*engine);
        engine->preferences().Open(data / "prefs.json");
        events = EventRecorder::Install(*engine);
        ads = std::make_shared<TestAdSdk>(*engine, adOptions);
        SetAdSdk(*engine, ads);
        AnalyticsManager::SendEvent("fixture_started");
        engine->RunUntil([] { return AnalyticsManager::analyticsInitialized(); }, 5);
        events->events.clear();
        return SDKManager_Vorn::Instance();
    }
    bool RunUntil(const std::function<bool()>& done, double seconds = 60) { return engine->RunUntil(done, seconds); }
    // Names of the recorded events, in order.
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (auto& e : events->events) out.push_back(e.name);
        return out;
    }
    std::string ConfigPath() const { return "promo/com.vorn.demo/2.0.1.json"; }
};

}  // namespace vorn::test
