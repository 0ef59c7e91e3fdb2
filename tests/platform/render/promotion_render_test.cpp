// The video player into a render texture on the headless device, and a
// screenshot of each promotion view (written to the build folder's
// "screenshots/" for a look; the tests assert a few pixels of each).
#include <filesystem>
#include <fstream>

#include "render_fixture.h"
#include "support/temp_dir.h"
#include "vorn/core/log.h"
#include "vorn/sdk/banner_manager.h"
#include "vorn/sdk/more_game_button.h"
#include "vorn/sdk/promotion_random.h"
#include "vorn/sdk/sdk_manager_vorn.h"
#include "vorn/sdk/vitial_manager.h"
#include "vorn/ui/canvas.h"
#include "vorn/ui/event_system.h"
#include "vorn/video/video_player.h"

using namespace vorn;
using namespace vorn::test;

namespace {

bool IsRed(Rgba p) { return p.r > 200 && p.g < 60 && p.b < 60; }
bool IsBlue(Rgba p) { return p.b > 200 && p.r < 60 && p.g < 60; }

void WritePng(const std::string& path, int w, int h, Rgba c) {
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), uint8_t(c.a)});
    auto bytes = image::EncodePng(w, h, px);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A phone-shaped headless screen with the SDK manager on a fresh data folder.
struct PromotionScreens : ::testing::Test {
    TempDir dir;
    std::unique_ptr<Engine> engine;
    SDKManager_Vorn* sdk = nullptr;
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        engine = std::make_unique<Engine>();
        std::string error;
        auto dev = CreateRenderDevice("headless", {270, 480}, &error);
        ASSERT_TRUE(dev) << "headless rendering unavailable: " << error;
        InstallRenderDevice(*engine, dev);
        engine->app().persistentDataPath = dir.path();
        sdk = SDKManager_Vorn::Instance();
        for (const char* sub : {"/vitial", "/scrollingBanner"}) std::filesystem::create_directories(sdk->fileDir + sub);
        PromotionRandom::Seed(1);
    }
    std::shared_ptr<Texture2D> Shot(const std::string& name) {
        RenderFrame(*engine);
        auto shot = CaptureScreen(*engine);
        std::string out = std::string(VORN_TEST_BINARY_DIR) + "/screenshots";
        std::filesystem::create_directories(out);
        auto png = EncodeToPNG(*shot);
        std::ofstream(out + "/" + name + ".png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return shot;
    }
};

}  // namespace

TEST_F(RenderTest, VideoFramesReachTheTargetRenderTexture) {
    auto* vp = engine->CreateObject("video")->AddComponent<VideoPlayer>();
    vp->url = VORN_VIDEO_FIXTURE;
    vp->targetTexture = RenderTexture::Create(40, 30);
    vp->Play();
    ASSERT_TRUE(engine->RunUntil([&] { return vp->isPrepared() && vp->time() >= 0.55; }, 60));
    auto pixels = ReadBack(vp->targetTexture.get());
    EXPECT_TRUE(IsRed(PixelAt(*pixels, 20, 4)));
    EXPECT_TRUE(IsBlue(PixelAt(*pixels, 20, 26)));
}

TEST_F(PromotionScreens, TheInterstitialShowsTheVideoThenTheEndCard) {
    engine->app().screenWidth = 270;
    engine->app().screenHeight = 480;
    VitialStruct e;
    e.rank = 1;
    e.frequency = e.leftFrequency = 9999;
    e.video_name = "castle.mp4";
    e.image_name = "castle.png";
    std::filesystem::copy_file(VORN_VIDEO_FIXTURE, sdk->fileDir + "/vitial/castle.mp4");
    WritePng(sdk->fileDir + "/vitial/castle.png", 540, 960, {250, 200, 0, 255});
    e.video_exist = e.image_exist = true;
    sdk->vitialList = std::vector<VitialStruct>{e};
    VitialManager::CreateVitialAd(AdsType::INTERSTITIAL, nullptr);
    auto* vm = engine->Find("vitialCanvas(Clone)")->GetComponent<VitialManager>();
    ASSERT_TRUE(engine->RunUntil([&] { return vm->videoPlayer->isPlaying() && vm->videoPlayer->time() >= 0.5; }, 30));
    auto video = Shot("vitial_video");
    // The 160 x 120 clip at 1.35 times its size in the middle of the screen: blue above, red below.
    EXPECT_TRUE(IsBlue(PixelAt(*video, 60, 270)));
    EXPECT_TRUE(IsRed(PixelAt(*video, 60, 210)));
    EXPECT_TRUE(Near(PixelAt(*video, 5, 5), {0, 0, 0, 255}, 2));  // the black cover around it

    vm->GotoStore();
    auto card = Shot("vitial_end_card");
    EXPECT_TRUE(Near(PixelAt(*card, 135, 240), {250, 200, 0, 255}, 3));  // the end card fills the screen
}

TEST_F(PromotionScreens, TheBannerAndTheMoreGamesButton) {
    GameObject* canvas = engine->CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<GraphicRaycaster>();
    ScrollingBannerStruct b;
    b.rank = 1;
    b.frequency = b.leftFrequency = 9999;
    b.icon_name = "icon.png";
    b.gif_name = "strip.png";
    b.app_name = "Castle";
    WritePng(sdk->fileDir + "/scrollingBanner/icon.png", 16, 16, {0, 200, 0, 255});
    WritePng(sdk->fileDir + "/scrollingBanner/strip.png", 64, 16, {0, 100, 250, 255});
    b.icon_exist = b.gif_exist = true;
    sdk->scrollingBannerList = std::vector<ScrollingBannerStruct>{b};
    GameObject* banner = engine->Instantiate("ScrollingBanner", canvas->transform());
    banner->transform()->SetLocalScale({0.4f, 0.4f, 1});
    banner->transform()->SetLocalPosition({0, 150, 0});

    MoregameStruct m;
    m.store_id = "com.vorn.castle";
    m.icon_name = "moregame_castle.png";
    auto tex = Texture2D::Create(8, 8);
    tex->Fill(250, 0, 200, 255);
    m.sprite = Sprite::Create(tex, {0, 0, 8, 8}, {0.5f, 0.5f}, 100, 0, SpriteMeshType::FullRect);
    sdk->moregameList = std::vector<MoregameStruct>{m};
    MoreGameButton* button = MoreGameButton::ShowMoreGameBtn(canvas->transform());
    ASSERT_NE(button, nullptr);
    button->transform()->SetLocalPosition({0, -100, 0});
    // The first icon spun and faded in (game time follows real time while the
    // analytics service's start-up check is out, so wait for the state, not a time).
    ASSERT_TRUE(engine->RunUntil(
        [&] { return button->m_childImage->raycastTarget && button->m_childImage->color.a >= 1.0f; }, 10));
    auto shot = Shot("banner_and_more_games");
    EXPECT_TRUE(Near(PixelAt(*shot, 135, 140), {250, 0, 200, 255}, 3));  // the more-games icon
    // A tap there reaches the icon's button (the rings and sparkles take none).
    GameObject* hit = EventSystem::current()->RaycastTop({135, 140});
    EXPECT_EQ(hit, button->m_childImage->gameObject()) << (hit ? hit->name() : "nothing");
    // The banner (256 x 51 at the top): its icon on the left, green.
    int green = 0;
    for (int x = 0; x < 270; ++x)
        for (int y = 360; y < 420; ++y) {
            Rgba p = PixelAt(*shot, x, y);
            green += p.g > 180 && p.r < 40 && p.b < 40;
        }
    EXPECT_GT(green, 100);
}
