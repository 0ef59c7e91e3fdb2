/*
 * Checks how content shipped with the app is brought into the data folder: InitGame handles the
 * main pack, InitSubApp the ids named in androidLocalPro, and on iOS a plain folder is copied
 * instead of archives. A test first builds the packaged files and config, then calls Attach to
 * start the engine and collect reports, and then starts the extraction. Stored versions and
 * installed lists mark finished work, so the tests read them to see whether a later start would
 * repeat it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/content_fixture.h"
#include "vorn/common/sqlite.h"

using namespace vorn;
using namespace vorn::test;

namespace {

struct PackagedExtraction : ::testing::Test, ContentFixture {
    // Holds completed ids and progress figures together, so a comparison also checks their order.
    std::vector<std::string> reports;

    // wrapVersion and resVersion differ on purpose in the checks: MiniVersion must become 2, the
    // resVersion, while the install marker of a sub-app must become 4, the wrapVersion.
    void Package(const std::string& androidLocalPro = "") {
        MakeZip(packaged / "bytes.zip", {{"bytes/GameLogic.dll.bytes", "module"}});
        MakeZip(packaged / "mainapp.zip", {{"mainapp/a.bndl", "a"}});
        MakeZip(packaged / "mainappraw.zip", {{"mainappraw/r.txt", "r"}});
        packaged.Write("mainapp.txt", ChecksumListOf({{"bytes/GameLogic.dll.bytes", "module"},
                                                      {"mainapp/a.bndl", "a"},
                                                      {"mainappraw/r.txt", "r"}}));
        config = R"({"testLocalUrl": true, "wrapVersion": 4, "resVersion": 2, "androidLocalPro": ")" + androidLocalPro +
                 R"(", "subappName": ["s1"], "subappVersion": [1]})";
    }
    void PackageSubApp(const std::string& id) {
        MakeZip(packaged / (id + ".zip"), {{id + "/x.bndl", id}});
        MakeZip(packaged / (id + "raw.zip"), {{id + "raw/y.txt", id}});
        packaged.Write(id + ".txt", id + "/x.bndl|" + Md5Hex(id) + "\n");
    }
    // Calling this again within a test stands for the next start of the app: the reports are
    // emptied, while the data folder and preferences carry over.
    AppUpdateAndDownloader_Vorn* Attach() {
        auto* dl = Start();
        reports.clear();
        dl->OnComplete_Vorn = [this](const std::string& id) { reports.push_back(id); };
        // Cut to four characters, 0.1 turns from "0.100000" into "0.10", which hides small float
        // errors.
        dl->OnProgress_Vorn = [this](float p) { reports.push_back(std::to_string(p).substr(0, 4)); };
        return dl;
    }
};

}  // namespace

TEST_F(PackagedExtraction, MainPackOnFirstStartAndNotAgain) {
    Package();
    auto* dl = Attach();
    dl->InitGame();
    ASSERT_TRUE(RunUntil([&] { return !reports.empty(); }, 5));
    EXPECT_EQ(reports, (std::vector<std::string>{"mainapp"}));
    EXPECT_EQ(Read("bytes/GameLogic.dll.bytes"), "module");
    EXPECT_EQ(Read("mainapp/a.bndl"), "a");
    EXPECT_EQ(Read("mainappraw/r.txt"), "r");
    EXPECT_EQ(Read("mainapp.txt"), *fs::ReadText(packaged / "mainapp.txt"));
    for (const char* zip : {"bytes.zip", "mainapp.zip", "mainappraw.zip"}) EXPECT_FALSE(Exists(zip)) << zip;
    EXPECT_EQ(engine->preferences().GetInt("MiniVersion", 0), 2);

    // Second start, same resVersion: completion at once, nothing copied.
    data.Write("mainapp/a.bndl", "updated since");
    dl = Attach();
    dl->InitGame();
    // There is no wait before this check, so the completion has to be reported before InitGame
    // returns.
    EXPECT_EQ(reports, (std::vector<std::string>{"mainapp"}));
    EXPECT_EQ(Read("mainapp/a.bndl"), "updated since");

    // A new app build (resVersion changed): extracted again over the tree.
    config = R"({"testLocalUrl": true, "resVersion": 3})";
    dl = Attach();
    dl->InitGame();
    ASSERT_TRUE(RunUntil([&] { return !reports.empty(); }, 5));
    EXPECT_EQ(Read("mainapp/a.bndl"), "a");
}

// Completion is still reported so the launch can go on, but MiniVersion stays unset.
TEST_F(PackagedExtraction, UnreadablePackagedListStillCompletes) {
    Package();
    std::filesystem::remove(packaged / "mainapp.txt");
    auto* dl = Attach();
    LogCapture logs;
    dl->InitGame();
    ASSERT_TRUE(RunUntil([&] { return !reports.empty(); }, 5));
    EXPECT_EQ(reports, (std::vector<std::string>{"mainapp"}));
    EXPECT_FALSE(Exists("mainapp.txt"));
    EXPECT_EQ(engine->preferences().GetInt("MiniVersion", 0), 0);
    EXPECT_TRUE(logs.Contains("mainapp.txt cannot be read"));
}

TEST_F(PackagedExtraction, FailedUnpackLeavesNoMarkerSoTheNextStartTriesAgain) {
    Package("s1,s2");
    PackageSubApp("s1");
    PackageSubApp("s2");
    packaged.Write("bytes.zip", "a damaged archive");
    // Only one of the two s1 archives is damaged. That must be enough to withhold both the list
    // and the install marker of s1, while s2 is still installed.
    packaged.Write("s1raw.zip", "a damaged archive");
    auto* dl = Attach();
    LogCapture logs;
    dl->InitGame();
    ASSERT_TRUE(RunUntil([&] { return !reports.empty(); }, 5));
    EXPECT_EQ(reports, (std::vector<std::string>{"mainapp"}));  // the launch goes on
    EXPECT_TRUE(logs.Contains("bytes.zip failed"));
    EXPECT_FALSE(Exists("mainapp.txt"));
    EXPECT_EQ(engine->preferences().GetInt("MiniVersion", 0), 0);
    dl = Attach();
    dl->InitSubApp();
    // Progress figures arrive first, so the wait looks for the closing "AllSubApp" and not just
    // for any report.
    ASSERT_TRUE(RunUntil([&] { return !reports.empty() && reports.back() == "AllSubApp"; }, 10));
    EXPECT_TRUE(logs.Contains("s1raw.zip failed"));
    EXPECT_FALSE(Exists("s1.txt"));
    EXPECT_TRUE(Exists("s2.txt"));
    EXPECT_FALSE(SQLiteExtension::SQLite::Instance().ContainKey("mainapp", "install_app_s1"));

    // The next start, with the archives whole again, extracts them.
    MakeZip(packaged / "bytes.zip", {{"bytes/GameLogic.dll.bytes", "module"}});
    // Writes both s1 archives anew, which replaces the damaged s1raw.zip.
    PackageSubApp("s1");
    dl = Attach();
    dl->InitGame();
    ASSERT_TRUE(RunUntil([&] { return !reports.empty(); }, 5));
    EXPECT_EQ(Read("bytes/GameLogic.dll.bytes"), "module");
    EXPECT_EQ(engine->preferences().GetInt("MiniVersion", 0), 2);
    dl = Attach();
    dl->InitSubApp();
    ASSERT_TRUE(RunUntil([&] { return !reports.empty() && reports.back() == "AllSubApp"; }, 10));
    EXPECT_EQ(Read("s1raw/y.txt"), "s1");
    EXPECT_TRUE(Exists("s1.txt"));
}

TEST_F(PackagedExtraction, SubAppsWithProgressMarkersAndSkips) {
    Package("s1,s2,s1,missing,");
    PackageSubApp("s1");
    PackageSubApp("s2");
    auto* dl = Attach();
    dl->InitSubApp();
    ASSERT_TRUE(RunUntil([&] { return !reports.empty() && reports.back() == "AllSubApp"; }, 10));
    // five ids: s1 and s2 report two steps each; the repeated s1, the missing one and "" report nothing
    EXPECT_EQ(reports, (std::vector<std::string>{"0.10", "0.20", "0.30", "0.40", "AllSubApp"}));
    EXPECT_EQ(Read("s1/x.bndl"), "s1");
    EXPECT_EQ(Read("s2raw/y.txt"), "s2");
    EXPECT_TRUE(Exists("s1.txt"));
    EXPECT_FALSE(Exists("s1.zip"));
    auto& kv = SQLiteExtension::SQLite::Instance();
    EXPECT_EQ(kv.GetValue("mainapp", "install_app_s1", int32_t{-1}), 4);
    EXPECT_FALSE(kv.ContainKey("mainapp", "install_app_s2"));  // not listed in subappName
    EXPECT_EQ(engine->preferences().GetInt("SubAppMiniVersion", 0), 2);
}

// Of the manifests only the one named after its folder is copied, and .meta files are left out.
// Start is called directly because Attach does not take a platform.
TEST_F(PackagedExtraction, IosCopiesThePackagedFolder) {
    packaged.Write("mainapp/a.bndl", "a");
    packaged.Write("mainapp/mainapp.manifest", "own");
    packaged.Write("mainapp/other.manifest", "not its own");
    packaged.Write("mainapp/a.bndl.meta", "editor file");
    auto* dl = Start(RuntimePlatform::IPhonePlayer);
    bool done = false;
    dl->OnComplete_Vorn = [&](const std::string&) { done = true; };
    dl->InitGame();
    ASSERT_TRUE(RunUntil([&] { return done; }, 5));
    EXPECT_EQ(Read("mainapp/a.bndl"), "a");
    EXPECT_TRUE(Exists("mainapp/mainapp.manifest"));
    EXPECT_FALSE(Exists("mainapp/other.manifest"));
    EXPECT_FALSE(Exists("mainapp/a.bndl.meta"));
}
