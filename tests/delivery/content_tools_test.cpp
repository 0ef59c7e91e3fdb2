// vorn-pack builds what the shell reads: a published server tree updates a
// device with vorn-host update, and a packaged folder is extracted by the launch.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/content_fixture.h"

using namespace vorn;
using namespace vorn::test;

namespace {

int RunTool(const std::string& cmd) {
    int st = std::system((cmd + " > /dev/null 2>&1").c_str());
    // system returns a wait status; the exit code is unpacked here, and -1 stands for a child that
    // a signal ended.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

const std::string kPack = std::string(VORN_TEST_BINARY_DIR) + "/tools/vorn-pack";
const std::string kHost = std::string(VORN_TEST_BINARY_DIR) + "/host/vorn-host";

struct ContentTools : ::testing::Test, ContentFixture {
    TempDir build;
    // The body of this destructor runs before members and bases go, so the server stops while
    // build and the fixture's folders still exist.
    ~ContentTools() override { server.Stop(); }
    // Lays out the source folder that both publish and packaged read. A sub app sits deeper here
    // than on the device: subapps/level1/level1/l.bndl ends up as level1/l.bndl in the data
    // folder.
    void Layout() {
        build.Write("config.json", R"({"testLocalUrl": true, "wrapVersion": 3, "resVersion": 2,
                                     "androidLocalPro": "level1", "subappName": ["level1"], "subappVersion": [3]})");
        build.Write("bytes/GameLogic.dll.bytes", "module");
        build.Write("mainapp/mainapp", "manifest");
        build.Write("mainapp/mainapp.bndl", "bundle");
        build.Write("mainapp/sub/x.bndl", "x");
        build.Write("mainappraw/r.txt", "raw");
        build.Write("subapps/level1/level1/l.bndl", "level bundle");
        build.Write("subapps/level1/level1raw/v.ogg", "voice");
    }
};

}  // namespace

TEST_F(ContentTools, PublishedTreeUpdatesADevice) {
    Layout();
    ASSERT_EQ(RunTool(kPack + " publish " + build.path() + " " + server.root() +
                      " --platform android --env test --version 3"),
              0);
    // pc is refused as a platform with exit code 2, while a sub app that the server lacks ends in
    // 1 below.
    EXPECT_EQ(
        RunTool(kPack + " publish " + build.path() + " " + server.root() + " --platform pc --env test --version 3"), 2);
    packaged.Write("config.json", R"({"testLocalUrl": true, "wrapVersion": 3})");
    // The CA file lets the host accept the certificate of the local test server.
    std::string common = " --data " + data.path() + " --packaged " + packaged.path() + " --server " + server.Url("/") +
                         " --ca-file " + TestHttpsServer::CaFile() + " --clock virtual";
    ASSERT_EQ(RunTool(kHost + " update mainapp" + common), 0);
    EXPECT_EQ(Read("mainapp/sub/x.bndl"), "x");
    EXPECT_EQ(Read("bytes/GameLogic.dll.bytes"), "module");
    EXPECT_EQ(Read("mainappraw/r.txt"), "raw");
    ASSERT_EQ(RunTool(kHost + " subapp level1" + common), 0);
    EXPECT_EQ(Read("level1/l.bndl"), "level bundle");
    EXPECT_EQ(Read("level1raw/v.ogg"), "voice");
    EXPECT_EQ(RunTool(kHost + " subapp missing" + common), 1);
}

TEST_F(ContentTools, PackagedFolderIsExtractedOnFirstStart) {
    Layout();
    ASSERT_EQ(RunTool(kPack + " packaged " + build.path() + " " + packaged.path()), 0);
    // The launch gets the config as vorn-pack wrote it, so the assertion on the pack run must come
    // first.
    config = *fs::ReadText(packaged / "config.json");
    auto* dl = Start();
    bool mainDone = false, subDone = false;
    // One callback serves both packs: an id other than mainapp sets subDone.
    dl->OnComplete_Vorn = [&](const std::string& id) { (id == "mainapp" ? mainDone : subDone) = true; };
    dl->InitGame();
    ASSERT_TRUE(RunUntil([&] { return mainDone; }, 5));
    dl->InitSubApp();
    ASSERT_TRUE(RunUntil([&] { return subDone; }, 5));
    // Nothing was published in this test, so these files can come only from the packaged folder.
    EXPECT_EQ(Read("mainapp/sub/x.bndl"), "x");
    EXPECT_EQ(Read("bytes/GameLogic.dll.bytes"), "module");
    EXPECT_EQ(Read("level1raw/v.ogg"), "voice");
    EXPECT_TRUE(AppUpdateAndDownloader_Vorn::IsAppIsInstalled("level1"));
    // the installed list matches the files it names
    for (const auto& e : ChecksumList::Parse(Read("mainapp.txt")).entries)
        EXPECT_EQ(Md5Hex(Read(e.path)), e.checksum) << e.path;
}
