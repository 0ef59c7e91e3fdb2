#pragma once
// An SDK manager on a fresh data folder with an event recorder, pictures
// written as PNG and the test clip as a promotion video.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/event_recorder.h"
#include "support/temp_dir.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/gfx/texture.h"
#include "vorn/sdk/analytics_manager.h"
#include "vorn/sdk/promotion_random.h"
#include "vorn/sdk/sdk_manager_vorn.h"

namespace vorn::test {

struct PromotionFixture : ::testing::Test {
    TempDir dir;
    Engine engine;
    std::shared_ptr<EventRecorder> events;
    SDKManager_Vorn* sdk = nullptr;

    void SetUp() override {
        Log::SetConsoleEnabled(false);
        engine.app().persistentDataPath = dir.path();
        events = EventRecorder::Install(engine);
        sdk = SDKManager_Vorn::Instance();
        for (const char* sub : {"/vitial", "/scrollingBanner", "/moregame"}) fs::CreateDirectories(sdk->fileDir + sub);
        PromotionRandom::Seed(20261224);
    }

    // A w x h PNG of one colour at `path`.
    static void WritePng(const std::string& path, int w = 8, int h = 4, uint8_t r = 200, uint8_t g = 50,
                         uint8_t b = 10) {
        std::vector<uint8_t> px;
        for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, 255});
        auto bytes = image::EncodePng(w, h, px);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void CopyClip(const std::string& path) const {
        std::filesystem::copy_file(VORN_VIDEO_FIXTURE, path, std::filesystem::copy_options::overwrite_existing);
    }

    // Names of the recorded events, in order, among `wanted` (all when empty).
    std::vector<std::string> Names(const std::vector<std::string>& wanted = {}) const {
        std::vector<std::string> out;
        for (auto& e : events->events)
            if (wanted.empty() || std::find(wanted.begin(), wanted.end(), e.name) != wanted.end())
                out.push_back(e.name);
        return out;
    }
    // Lets the analytics pipeline hand the queued events to the sink.
    void Flush() {
        engine.RunUntil(
            [] { return AnalyticsManager::analyticsInitialized() && AnalyticsManager::eventList().empty(); }, 5);
    }
};

}  // namespace vorn::test
