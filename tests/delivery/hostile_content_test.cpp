// Delivery against a damaged or tampered data folder and an oversized list:
// planted symbolic links are errors, never writes outside; a list beyond its
// limit fails the update; lists are logged as a summary.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/content_fixture.h"
#include "vorn/common/sqlite.h"
#include "vorn/core/settings.h"

using namespace vorn;
using namespace vorn::test;
namespace sfs = std::filesystem;

namespace {

struct HostileContent : ::testing::Test, ContentFixture {
    Reports r;
    TempDir outside;
    AppUpdateAndDownloader_Vorn* Begin() {
        auto* dl = Start();
        r = {};
        r.Attach(dl);
        return dl;
    }
    void Finish() {
        EXPECT_TRUE(RunUntil([&] { return r.ended; }));
        engine->RunFrames(8);
    }
    // Every file under the outside folder, with its content.
    Files Outside() const {
        Files out;
        for (auto& f : sfs::recursive_directory_iterator(outside.path()))
            if (f.is_regular_file())
                out[sfs::relative(f.path(), outside.path()).string()] = fs::ReadText(f.path().string()).value_or("");
        return out;
    }
};

const Files kPack = {{"mainapp/a.bndl", "bundle a"}, {"mainappraw/c.txt", "raw c"}};

}  // namespace

TEST_F(HostileContent, PlantedLinksInTheDataFolderAreErrorsNotWritesOutside) {
    outside.Write("victim.txt", "keep me");
    const Files before = Outside();
    struct Case {
        const char* name;
        std::string link, target;  // the planted link (under data) and what it names
        bool folder;
        bool subApp;  // a sub-app download, else a main pack update
        const char* report;
    };
    const std::vector<Case> cases = {
        {"pack folder", "mainapp", outside.path(), true, false, "fail:mainapp"},
        {"list temporary", "mainapp.txt_", outside / "victim.txt", false, false, "complete:mainapp"},
        {"sub-app folder", "level3", outside.path(), true, true, "fail:level3"},
        {"sub-app list temporary", "level3.txt_", outside / "victim.txt", false, true, "complete:level3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sfs::remove_all(data.path());
        sfs::create_directories(data.path());
        if (c.folder)
            sfs::create_directory_symlink(c.target, data / c.link);
        else
            sfs::create_symlink(c.target, data / c.link);
        auto* dl = Begin();
        if (c.subApp) {
            PublishSubApp("level3", {{"level3.bndl", "bundle"}}, {});
            dl->DownloadSonApp("level3", 1);
        } else {
            PublishPack("mainapp", kPack);
            dl->UpdateGame("mainapp", 1);
        }
        Finish();
        ASSERT_FALSE(r.log.empty());
        EXPECT_EQ(r.log.front(), c.report);
        EXPECT_EQ(Outside(), before);
        if (!c.folder) {  // the list itself was written in the data folder, the link replaced
            EXPECT_FALSE(sfs::is_symlink(data / c.link));
            EXPECT_NE(Read(c.subApp ? "level3.txt" : "mainapp.txt"), "<missing>");
        }
    }
}

// A list larger than "max_list_bytes" fails the update (already at the probe,
// which reads the list too); installed content and its list stay as they were.
TEST_F(HostileContent, OversizedListFailsTheUpdate) {
    Install("mainapp", kPack);
    Files next = kPack;
    for (int i = 0; i < 100; ++i) next["mainapp/extra" + std::to_string(i) + ".bndl"] = "x";
    PublishPack("mainapp", next);
    auto* dl = Begin();
    engine->settings().Set("max_list_bytes", 2000);
    dl->UpdateGame("mainapp", 1);
    Finish();
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.front(), "fail:mainapp");
    EXPECT_EQ(Read("mainapp.txt"), ChecksumListOf(kPack));
    EXPECT_FALSE(Exists("mainapp/extra0.bndl"));
    EXPECT_EQ(server.RequestCount("/" + Root() + "mainapp/extra0.bndl"), 0);
}

// The received list is not copied into the log: a count and the first few lines.
TEST_F(HostileContent, ListIsLoggedAsASummary) {
    Files next;
    for (int i = 0; i < 200; ++i) next["mainapp/f" + std::to_string(1000 + i) + ".bndl"] = "x";
    PublishPack("mainapp", next);
    LogLevel level = Log::MinimumLevel();
    Log::SetMinimumLevel(LogLevel::Debug);
    LogCapture log;
    auto* dl = Begin();
    dl->UpdateGame("mainapp", 1);
    Finish();
    Log::SetMinimumLevel(level);
    EXPECT_EQ(r.log.front(), "complete:mainapp");
    int summary = log.IndexOf("downloadHandler...201 lines: mainapp/f1000.bndl|");
    ASSERT_GE(summary, 0);
    EXPECT_EQ(log.Lines()[summary].level, LogLevel::Debug);
    EXPECT_EQ(log.Count("mainapp/f1100.bndl|"), 0);  // no line carries the list
}
