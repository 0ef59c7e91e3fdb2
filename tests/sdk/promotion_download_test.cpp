// Promotion assets: queue order, attempts and retry rounds, the free-space
// guard, file names from outside.
#include <filesystem>

#include "sdk/sdk_fixture.h"
#include "vorn/core/fs.h"
#include "vorn/core/settings.h"

using namespace vorn;
using namespace vorn::test;

namespace {

// Works on the non-banner queue by hand: lists are filled in the manager directly, so no
// configuration is downloaded. The server is the fixture's HTTPS one, and the data folder outlives
// each Start, so files fetched before a second Begin stay on disk.
struct PromotionDownload : SdkFixture {
    SDKManager_Vorn* sdk = nullptr;
    // Call it first: Start replaces the engine, so an earlier sdk pointer is dead afterwards. The
    // three lists are optionals and must be engaged before Icon or Promotion may push into them;
    // the subfolders are made here because Init is not run.
    void Begin() {
        sdk = Start();
        for (const char* sub : {"/moregame", "/vitial", "/scrollingBanner"}) fs::CreateDirectories(sdk->fileDir + sub);
        sdk->moregameList.emplace();
        sdk->vitialList.emplace();
        sdk->scrollingBannerList.emplace();
    }
    void Icon(const std::string& name) {
        MoregameStruct m;
        m.store_id = "com.m." + name;
        m.icon_name = name + ".png";
        m.icon = server.Url("/" + name + ".png");
        sdk->moregameList->push_back(m);
    }
    // Queues nothing itself; AddMoregameIconAndVitial turns the entry into two downloads.
    // Promotion("1", 4) stands for V1.mp4 and I1.png of store id com.v.1 with rank 4.
    void Promotion(const std::string& name, int rank = 1) {
        VitialStruct v;
        v.store_id = "com.v." + name;
        v.rank = rank;
        v.video_download_url = server.Url("/V" + name + ".mp4");
        v.image_download_url = server.Url("/I" + name + ".png");
        sdk->vitialList->push_back(v);
    }
    // File names in queue order, taken from the addresses. Banner files have their own list and do
    // not show up here.
    std::vector<std::string> Queue() const {
        std::vector<std::string> out;
        for (auto& d : sdk->DownloadList) out.push_back(FileNameOfUrl(d.url));
        return out;
    }
};

}  // namespace

// With no promotions the icons keep their list order. With three icons and two promotions, a video
// and picture pair follows the first icon, and the next pair comes two icons later.
TEST_F(PromotionDownload, InsertionOrders) {
    Begin();
    for (auto n : {"m1", "m2", "m3"}) Icon(n);
    sdk->AddMoregameIconAndVitial();
    EXPECT_EQ(Queue(), (std::vector<std::string>{"m1.png", "m2.png", "m3.png"}));  // p = 1

    Begin();
    for (auto n : {"m1", "m2", "m3"}) Icon(n);
    Promotion("1");
    Promotion("2");
    sdk->AddMoregameIconAndVitial();
    EXPECT_EQ(Queue(),
              (std::vector<std::string>{"m1.png", "V1.mp4", "I1.png", "m2.png", "m3.png", "V2.mp4", "I2.png"}));
    // A second apply queues no promotion file twice (icons are not compared).
    sdk->AddMoregameIconAndVitial();
    // 7 entries from the first apply plus the 3 icons again; the 4 promotion files were recognised
    // as already queued.
    EXPECT_EQ(Queue().size(), 10u);
}

// Three reasons to leave a file out, side by side: an icon name that climbs out of its folder, an
// address whose last part is "..", and an app that is already installed.
TEST_F(PromotionDownload, InstalledAppsAndUnsafeNamesAreNeverQueued) {
    Begin();
    Icon("m1");
    sdk->moregameList->back().icon_name = "../evil.png";
    Promotion("1");
    // Just the picture's address is bad, so the video of the same entry still has to be queued.
    sdk->vitialList->back().image_download_url = server.Url("/sub/..");
    Promotion("2");
    sdk->appInstallList = {"com.v.2"};
    LogCapture log;
    sdk->AddMoregameIconAndVitial();
    EXPECT_EQ(Queue(), (std::vector<std::string>{"V1.mp4"}));
    EXPECT_TRUE((*sdk->vitialList)[1].isInstall);
    EXPECT_TRUE(log.Contains("IsAppInstall com.v.2"));
    // One line for the icon and one for the picture. The installed app is passed over for another
    // reason and adds none.
    EXPECT_EQ(log.Count("is not a plain file name"), 2);
}

// The argument of DownloadFile is the number of attempts per file: the good video needs one
// request, the missing picture uses all 4 before it is marked with failFlag and left in the queue
// for the retry rounds.
TEST_F(PromotionDownload, DownloadsSetFlagsAndAFailingUrlRotatesWithRetryRounds) {
    Begin();
    server.WriteFile("V1.mp4", "video");
    server.SetFault("/I1.png", {.status = 404});
    Promotion("1", 4);
    sdk->AddMoregameIconAndVitial();
    sdk->DownloadFile(4);
    sdk->DownloadFile(4);  // one chain per queue
    ASSERT_TRUE(RunUntil([&] { return server.RequestCount("/I1.png") == 4; }, 30));
    // The server counts a request before the manager has dealt with the answer, so the fourth
    // request alone does not mean that the failure is recorded yet.
    RunUntil([&] { return sdk->DownloadList.front().failFlag; }, 5);
    EXPECT_TRUE((*sdk->vitialList)[0].video_exist);
    EXPECT_FALSE((*sdk->vitialList)[0].image_exist);
    EXPECT_EQ(fs::ReadText(sdk->fileDir + "/vitial/V1.mp4"), "video");
    // A second chain from the repeated DownloadFile call would show up here as another request.
    EXPECT_EQ(server.RequestCount("/V1.mp4"), 1);
    EXPECT_EQ(events->Count("kelo_vitial_video_download_start"), 1);
    // The event's name is the file name without its extension, joined to the rank.
    EXPECT_EQ(events->Find("kelo_vitial_video_download_success")->params.Get("name"), "V1-rank4");
    EXPECT_EQ(events->Count("kelo_vitial_image_download_start"), 4);
    // First round after 0.1 s with one attempt, then one every 60 s.
    double t = engine->time();
    ASSERT_TRUE(RunUntil([&] { return server.RequestCount("/I1.png") == 5; }, 5));
    EXPECT_LT(engine->time() - t, 2.0);
    RunUntil([&] { return sdk->DownloadList.front().failFlag; }, 5);
    // Stays just inside the 60 s pause, so the request count must not move. The fault is lifted
    // before the pause ends, and the next round then succeeds.
    engine->RunFor(58);
    EXPECT_EQ(server.RequestCount("/I1.png"), 5);
    server.ClearFaults();
    server.WriteFile("I1.png", "png");
    ASSERT_TRUE(RunUntil([&] { return sdk->DownloadList.empty(); }, 10));
    // 4 attempts in the first pass, 1 in the early round and 1 that succeeds after the long pause.
    EXPECT_EQ(server.RequestCount("/I1.png"), 6);
    EXPECT_TRUE((*sdk->vitialList)[0].image_exist);
    // A video and a picture have arrived, yet the count is 1: downloadNum counts pictures, not
    // videos.
    EXPECT_EQ(sdk->downloadNum, 1);
    ASSERT_TRUE(RunUntil([&] { return !sdk->downloadChainRunning(false); }, 5));
}

// The limit is checked between files: at 50 the video is still fetched and the chain then ends
// with the picture queued and not requested. At 51 a new DownloadFile call picks up the remaining
// queue.
TEST_F(PromotionDownload, FreeSpaceAtFiftyStopsAfterTheCurrentFile) {
    Begin();
    engine->settings().Set("host.free_disk", 50);
    server.WriteFile("V1.mp4", "v");
    server.WriteFile("I1.png", "i");
    Promotion("1");
    sdk->AddMoregameIconAndVitial();
    sdk->DownloadFile(4);
    ASSERT_TRUE(RunUntil([&] { return !sdk->downloadChainRunning(false); }, 10));
    EXPECT_EQ(Queue(), (std::vector<std::string>{"I1.png"}));
    EXPECT_EQ(server.RequestCount("/I1.png"), 0);
    engine->settings().Set("host.free_disk", 51);
    sdk->DownloadFile(4);
    ASSERT_TRUE(RunUntil([&] { return sdk->DownloadList.empty() && !sdk->downloadChainRunning(false); }, 10));
}

// With canDownloadKelo false the chain runs until three pictures are in, which is six files here,
// then sets isWait. The gate opens by itself once wait_time reaches 20 and sets canDownloadKelo.
TEST_F(PromotionDownload, PauseGateHoldsAfterThreePicturesUntilTwentySeconds) {
    Begin();
    for (auto n : {"1", "2", "3", "4"}) {
        server.WriteFile(std::string("V") + n + ".mp4", "v");
        server.WriteFile(std::string("I") + n + ".png", "i");
        Promotion(n);
    }
    sdk->canDownloadKelo = false;
    sdk->AddMoregameIconAndVitial();
    sdk->DownloadFile(4);
    ASSERT_TRUE(RunUntil([&] { return sdk->isWait; }, 30));
    EXPECT_EQ(sdk->downloadNum, 3);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"V4.mp4", "I4.png"}));
    ASSERT_TRUE(RunUntil([&] { return sdk->DownloadList.empty(); }, 30));
    EXPECT_TRUE(sdk->canDownloadKelo);
    EXPECT_GE(sdk->wait_time, 20);
}

// The banner queue has its own list and start call, and gives each file two attempts instead of
// the number passed to DownloadFile. The icon succeeds while the GIF fails, so both outcomes show
// in one pass.
TEST_F(PromotionDownload, BannerChainTwoAttemptsPerFileAndItsEvents) {
    Begin();
    server.WriteFile("b1.png", "icon");
    server.WriteFile("b1.gif", "gif");
    ScrollingBannerStruct b;
    b.store_id = "com.b.1";
    b.rank = 2;
    b.icon_download_url = server.Url("/b1.png");
    b.gif_download_url = server.Url("/b1.gif");
    sdk->scrollingBannerList->push_back(b);
    // The fault takes precedence over the file written above; clearing it later is enough for the
    // GIF to be served.
    server.SetFault("/b1.gif", {.status = 500});
    sdk->AddMoregameIconAndVitial();
    ASSERT_EQ(sdk->DownloadList_Banner.size(), 2u);
    LogCapture log;
    sdk->StartDownLoadGPBanner();
    ASSERT_TRUE(RunUntil([&] { return server.RequestCount("/b1.gif") == 2; }, 10));
    RunUntil([&] { return sdk->DownloadList_Banner.size() == 1 && sdk->DownloadList_Banner[0].failFlag; }, 5);
    auto& e = (*sdk->scrollingBannerList)[0];
    EXPECT_TRUE(e.icon_exist);
    EXPECT_FALSE(e.gif_exist);
    EXPECT_EQ(sdk->downloadNum, 1);
    // Each attempt sends its own start event. The engine has not been stepped since the failure
    // was seen, so the retry round has not added a third.
    EXPECT_EQ(events->Count("kelo_banner_gif_download_start"), 2);
    EXPECT_EQ(events->Find("kelo_banner_gif_download_start")->params.Get("name"), "b1-rank2");
    EXPECT_TRUE(log.Contains("SDKManage Download Banner fail:" + server.Url("/b1.gif")));
    server.ClearFaults();
    ASSERT_TRUE(RunUntil([&] { return e.gif_exist; }, 5));  // the first retry round comes after 0.1 s
    EXPECT_EQ(events->Count("kelo_banner_gif_download_success"), 1);
    EXPECT_EQ(fs::ReadText(sdk->fileDir + "/scrollingBanner/b1.gif"), "gif");
    ASSERT_TRUE(RunUntil([&] { return log.Contains("SDKManage Download Banner finish"); }, 5));
}

// A file that exists but does not decode must not count as downloaded, or the icon would stay
// without a sprite on every later run.
TEST_F(PromotionDownload, MoreGamesIconLoadsAsASpriteAndABrokenOneIsFetchedAgain) {
    Begin();
    // A 1 x 1 PNG.
    auto tex = Texture2D::Create(1, 1);
    auto png = EncodeToPNG(*tex);
    server.WriteFile("m1.png", std::string(png.begin(), png.end()));
    // Has to be on disk before the apply, which tries to load an existing icon first and queues it
    // when that fails.
    data.Write("sdk/moregame/m1.png", "not a picture");
    Icon("m1");
    sdk->AddMoregameIconAndVitial();
    EXPECT_FALSE(fs::Exists(sdk->fileDir + "/moregame/m1.png"));  // deleted, queued again
    EXPECT_EQ(Queue(), (std::vector<std::string>{"m1.png"}));
    sdk->DownloadFile(4);
    ASSERT_TRUE(RunUntil([&] { return (*sdk->moregameList)[0].sprite != nullptr; }, 5));
    EXPECT_EQ((*sdk->moregameList)[0].sprite->texture()->wrapMode, TextureWrapMode::Clamp);
    // The texture gives up its readable pixels after loading, so code that gets this sprite cannot
    // read them back.
    EXPECT_FALSE((*sdk->moregameList)[0].sprite->texture()->isReadable());
    // A missing file gives a null sprite, so callers have to check the result.
    EXPECT_EQ(SDKManager_Vorn::LoadSprite(data / "missing.png", true, TextureWrapMode::Clamp), nullptr);
}
