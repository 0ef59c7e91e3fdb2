/*
 * Runs UpdateGame against the test server and checks the result from three sides: the reports the
 * callbacks log, the files and list left in the data folder, and the requests the server counted.
 * A typical test publishes a pack, installs an older one, calls Run and compares. The installed
 * list, such as mainapp.txt, records the checksum of each installed file, and the update compares
 * it with the server's list to choose what to download. Request counts add up over the runs of one
 * test, so tests that loop compare against a count taken before the run.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/content_fixture.h"
#include "vorn/common/sqlite.h"

using namespace vorn;
using namespace vorn::test;

namespace {

struct MainPackUpdate : ::testing::Test, ContentFixture {
    Reports r;
    // The reports are reset before UpdateGame is called, since an ended flag left from an earlier
    // run would stop the wait at once. The two extra frames let a late second report still reach
    // r.log. The wait uses EXPECT because a gtest ASSERT cannot be used in a function that returns
    // a value.
    AppUpdateAndDownloader_Vorn* Run(const std::string& app = "mainapp", int version = -1) {
        auto* dl = Start();
        r = {};
        r.Attach(dl);
        dl->UpdateGame(app, version);
        EXPECT_TRUE(RunUntil([&] { return r.ended; }));
        engine->RunFrames(2);
        return dl;
    }
    std::string mainapptxt() {
        return SQLiteExtension::SQLite::Instance().GetValue("mainapp", "mainapptxt", std::string("<none>"));
    }
};

// The installed baseline. Tests change a copy of it, so it can still be compared with the data
// folder after a failed update. One pack id covers both the mainapp and the mainappraw folder.
const Files kPack = {{"mainapp/a.bndl", "bundle a"}, {"mainapp/b.bndl", "bundle b"}, {"mainappraw/c.txt", "raw c"}};

}  // namespace

// When no checksum differs the run ends with "noupdate" instead of a completion.
TEST_F(MainPackUpdate, IdenticalContentSendsOneListRequestAndNoFileRequest) {
    PublishPack("mainapp", kPack);
    Install("mainapp", kPack);
    Run();
    EXPECT_EQ(r.log, (std::vector<std::string>{"noupdate"}));
    EXPECT_EQ(server.RequestCount("/" + Root() + "mainapp.txt"), 2);  // the probe and the list
    for (auto& [p, c] : kPack) EXPECT_EQ(server.RequestCount("/" + Root() + p), 0) << p;
    EXPECT_EQ(mainapptxt(), "success");
}

// Here a.bndl has a new checksum and new.bndl has no installed entry, so both are fetched, while
// b.bndl matches and must cause no request. Downloads go to the name with "_" added and are then
// moved, so no such name may remain.
TEST_F(MainPackUpdate, ChangedFilesAreReplacedAndTheListRewritten) {
    Files next = kPack;
    next["mainapp/a.bndl"] = "bundle a v2";
    next["mainapp/new.bndl"] = "brand new";
    PublishPack("mainapp", next);
    Install("mainapp", kPack);
    Run();
    EXPECT_EQ(r.log, (std::vector<std::string>{"complete:mainapp"}));
    for (auto& [p, c] : next) EXPECT_EQ(Read(p), c) << p;
    // Install writes its list without the final line feed, so the added one also shows that the
    // update itself wrote this list.
    EXPECT_EQ(Read("mainapp.txt"), ChecksumListOf(next) + "\n");  // the server lines, each with a line feed
    EXPECT_EQ(server.RequestCount("/" + Root() + "mainapp/b.bndl"), 0);
    EXPECT_FALSE(Exists("mainapp/a.bndl_"));
    EXPECT_EQ(events->Count("update_start"), 1);
    EXPECT_EQ(events->Find("update_completed")->params, (StringMap{{"sub_app_id", "mainapp"}}));
    EXPECT_FALSE(r.progress.empty());
    EXPECT_FLOAT_EQ(r.progress.back(), 1.0f);
}

TEST_F(MainPackUpdate, TemporaryFilesOfAnInterruptedRunAreReused) {
    Files next = kPack;
    next["mainapp/a.bndl"] = "bundle a v2";
    PublishPack("mainapp", next);
    Install("mainapp", kPack);
    // These bytes match the checksum in the new list, so the update can take the file without a
    // request.
    data.Write("mainapp/a.bndl_", "bundle a v2");  // already downloaded by the run that was cut off
    Run();
    EXPECT_EQ(r.log, (std::vector<std::string>{"complete:mainapp"}));  // nothing left to download...
    EXPECT_EQ(server.RequestCount("/" + Root() + "mainapp/a.bndl"), 0);
    EXPECT_EQ(Read("mainapp/a.bndl"), "bundle a v2");  // ...but the finished file is moved into place
    EXPECT_FALSE(Exists("mainapp/a.bndl_"));
    EXPECT_EQ(Read("mainapp.txt"), ChecksumListOf(next) + "\n");
    // ...and a stale temporary file with the wrong bytes is thrown away and fetched again
    data.Write("mainapp/b.bndl_", "garbage");
    // After the first run only b.bndl differs from the server, and its temporary file matches
    // neither the old nor the new checksum.
    next["mainapp/b.bndl"] = "bundle b v2";
    PublishPack("mainapp", next);
    Run();
    EXPECT_EQ(r.log, (std::vector<std::string>{"complete:mainapp"}));
    EXPECT_EQ(Read("mainapp/b.bndl"), "bundle b v2");
}

// Checksums must compare without regard to case. Otherwise b.bndl, which is unchanged, would be
// fetched in the first run.
TEST_F(MainPackUpdate, UpperCaseChecksumsUpdateOnceAndThenFindNothing) {
    Files next = kPack;
    next["mainapp/a.bndl"] = "bundle a v2";
    PublishPack("mainapp", next, 1, /*upperCase=*/true);
    Install("mainapp", kPack);
    Run();
    EXPECT_EQ(r.log, (std::vector<std::string>{"complete:mainapp"}));
    EXPECT_EQ(server.RequestCount("/" + Root() + "mainapp/a.bndl"), 1);
    EXPECT_EQ(server.RequestCount("/" + Root() + "mainapp/b.bndl"), 0);
    // The second run compares the list the first one wrote with the same upper-case server list,
    // so the total for a.bndl must stay at 1.
    Run();
    EXPECT_EQ(r.log, (std::vector<std::string>{"noupdate"}));
    EXPECT_EQ(server.RequestCount("/" + Root() + "mainapp/a.bndl"), 1);
    EXPECT_EQ(Read("mainapp/a.bndl"), "bundle a v2");
}

TEST_F(MainPackUpdate, EmptyFileIsInstalledInOneUpdate) {
    Files next = kPack;
    next["mainapp/empty.txt"] = "";
    PublishPack("mainapp", next);
    Install("mainapp", kPack);
    Run();
    EXPECT_EQ(r.log, (std::vector<std::string>{"complete:mainapp"}));
    // This has to stop the test on failure, because file_size throws for a path that does not
    // exist.
    ASSERT_TRUE(Exists("mainapp/empty.txt"));
    EXPECT_EQ(std::filesystem::file_size(data / "mainapp/empty.txt"), 0u);
    Run();
    EXPECT_EQ(r.log, (std::vector<std::string>{"noupdate"}));
}

// The installed list has no entry for new.bndl, so only the server's checksum can judge the
// temporary file. The first content matches and needs 0 requests; the second does not and needs 1.
TEST_F(MainPackUpdate, TemporaryFileOfAFileNotInstalledYetIsCheckedNotTrusted) {
    for (std::string temp : {"brand new", "left by a cut-off run"}) {
        SCOPED_TRACE(temp);
        Files next = kPack;
        next["mainapp/new.bndl"] = "brand new";
        PublishPack("mainapp", next);
        Install("mainapp", kPack);
        // The first round ends with new.bndl installed, so it is removed to give the second round
        // the same start. In the first round there is nothing to remove, which is not an error.
        std::filesystem::remove(data / "mainapp/new.bndl");
        data.Write("mainapp/new.bndl_", temp);
        int before = server.RequestCount("/" + Root() + "mainapp/new.bndl");
        Run();
        EXPECT_EQ(r.log, (std::vector<std::string>{"complete:mainapp"}));
        EXPECT_EQ(Read("mainapp/new.bndl"), "brand new");
        EXPECT_FALSE(Exists("mainapp/new.bndl_"));
        EXPECT_EQ(server.RequestCount("/" + Root() + "mainapp/new.bndl") - before, temp == "brand new" ? 0 : 1);
    }
}

TEST_F(MainPackUpdate, ACheckAgainThatWouldDownloadTheSameFilesEndsTheUpdate) {
    // The installed list cannot be written (its temporary name is taken by a
    // folder), so the new file never counts as installed: every pass would
    // download it again.
    Files next = kPack;
    next["mainapp/new.bndl"] = "brand new";
    PublishPack("mainapp", next);
    Install("mainapp", kPack);
    std::filesystem::create_directories(data / "mainapp.txt_");
    auto* dl = Start();
    r = {};
    r.Attach(dl);
    int passes = 0;
    // The first pass downloads new.bndl and completes, which starts a second pass. That one finds
    // the same file still to be fetched and must fail without requesting it again, so the server
    // counts one request.
    dl->OnComplete_Vorn = [&](const std::string& a) {  // as the launch does: completion means "check again"
        r.log.push_back("complete:" + a);
        // The limit of 10 keeps the test from looping without end if the update never gives up.
        if (++passes < 10) dl->UpdateGame("mainapp", -1);
    };
    dl->OnFail_Vorn = [&](const std::string& a) {
        r.log.push_back("fail:" + a);
        // A failure can be followed by a completion report for the same id, which would start yet
        // another check here.
        dl->OnComplete_Vorn = nullptr;
        r.ended = true;
    };
    LogCapture logs;
    dl->UpdateGame("mainapp", -1);
    ASSERT_TRUE(RunUntil([&] { return r.ended; }));
    EXPECT_EQ(r.log, (std::vector<std::string>{"complete:mainapp", "fail:mainapp"}));
    EXPECT_EQ(server.RequestCount("/" + Root() + "mainapp/new.bndl"), 1);
    EXPECT_TRUE(logs.Contains("did not settle: mainapp/new.bndl"));
}

TEST_F(MainPackUpdate, UpdateModeOffCompletesWithoutTheServer) {
    config = R"({"testLocalUrl": true, "UpdateMode": false})";
    auto* dl = Start();
    r.Attach(dl);
    dl->UpdateGame("mainapp", -1);
    // A single step has to be enough, as there is no answer to wait for.
    engine->Step();
    EXPECT_EQ(r.log, (std::vector<std::string>{"complete:mainapp"}));
    EXPECT_EQ(server.RequestCount("/" + Root() + "mainapp.txt"), 0);
}

TEST_F(MainPackUpdate, ServerFailures) {
    // Each case arranges the server after it was emptied and kPack installed. The first arranges
    // nothing, so the list is missing; it also stands first, before another case has stored a
    // mainapptxt value.
    struct Case {
        const char* name;
        std::function<void(MainPackUpdate&)> arrange;
        std::string mainapptxt;
    };
    std::vector<Case> cases = {
        {"no list on the server (probe answers 404)", [](MainPackUpdate&) {}, "<none>"},
        {"a file download fails",
         [](MainPackUpdate& t) {
             Files next = kPack;
             next["mainapp/a.bndl"] = "v2";
             t.PublishPack("mainapp", next);
             t.server.SetFault("/" + t.Root() + "mainapp/a.bndl", {.status = 404});
         },
         "success"},
        {"a file arrives cut short",
         [](MainPackUpdate& t) {
             Files next = kPack;
             next["mainapp/a.bndl"] = std::string(100000, 'x');
             t.PublishPack("mainapp", next);
             // The body stops after 5000 of its 100000 bytes.
             t.server.SetFault("/" + t.Root() + "mainapp/a.bndl", {.cutAfter = 5000});
         },
         "success"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults and published files outlast a run, so both are cleared to keep one case from
        // affecting the next.
        server.ClearFaults();
        std::filesystem::remove_all(server.root() + "/android");
        Install("mainapp", kPack);
        c.arrange(*this);
        Run();
        ASSERT_FALSE(r.log.empty());
        // The first report is the one that counts, since a completion may follow the failure.
        EXPECT_EQ(r.log.front(), "fail:mainapp");
        for (auto& [p, content] : kPack) EXPECT_EQ(Read(p), content) << "installed files stay";
        EXPECT_EQ(Read("mainapp.txt"), ChecksumListOf(kPack));
        EXPECT_EQ(mainapptxt(), c.mainapptxt);
    }
}

TEST_F(MainPackUpdate, ChecksumMismatchFailsAndDeletesTheTemporaryFile) {
    Files next = kPack;
    next["mainapp/a.bndl"] = "what the list promises";
    PublishPack("mainapp", next);
    // This must come after PublishPack, which would otherwise overwrite the file. The list keeps
    // the checksum of the promised text, so the download itself succeeds and only the comparison
    // fails.
    server.WriteFile(Root() + "mainapp/a.bndl", "what the server sends");  // corrupt copy
    Install("mainapp", kPack);
    Run();
    EXPECT_EQ(r.log.front(), "fail:mainapp");
    EXPECT_EQ(Read("mainapp/a.bndl"), "bundle a");
    EXPECT_FALSE(Exists("mainapp/a.bndl_"));
    EXPECT_EQ(events->Count("update_fail"), 1);
}

TEST_F(MainPackUpdate, PathsThatLeaveTheDataFolderAreRefused) {
    // The paths cover a climb at the start, an absolute path, a climb in the middle, a backslash
    // and an empty segment. One bad entry is enough to refuse the list.
    for (const char* bad : {"../outside.txt", "/etc/passwd", "mainapp/../../x", "a\\b", "mainapp//a"}) {
        SCOPED_TRACE(bad);
        // The checksum is well formed, so the path is the only reason to refuse the line.
        server.WriteFile(Root() + "mainapp.txt", std::string(bad) + "|" + Md5Hex("x") + "\n");
        Install("mainapp", kPack);
        Run();
        EXPECT_EQ(r.log.front(), "fail:mainapp");
        EXPECT_FALSE(std::filesystem::exists(data.path() + "/../outside.txt"));
        EXPECT_EQ(Read("mainapp.txt"), ChecksumListOf(kPack));
    }
}

TEST_F(MainPackUpdate, SubAppWithMoreThanThirtyChangesReinstallsFromItsArchive) {
    // The two values sit on either side of the limit: 30 changes are fetched file by file, 31
    // bring one request for the archive and none for f0.
    for (int changed : {30, 31}) {
        SCOPED_TRACE(changed);
        Files files;
        for (int i = 0; i < changed; ++i) files["level3/f" + std::to_string(i)] = "v2-" + std::to_string(i);
        std::filesystem::remove_all(server.root() + "/android");
        Files bundle;
        // PublishSubApp takes names relative to the sub-app folder, so the 7 characters of
        // "level3/" are cut off: "level3/f0" becomes "f0".
        for (auto& [p, c] : files) bundle[p.substr(7)] = c;
        PublishSubApp("level3", bundle, {});
        // The files are also published one by one, so both ways of updating are open and the
        // request counts show which was taken.
        for (auto& [p, c] : files) server.WriteFile(Root() + p, c);
        Files old;
        for (auto& [p, c] : files) old[p] = "v1";
        Install("level3", old);
        data.Write("level3/keep", "x");
        int filesBefore = server.RequestCount("/" + Root() + "level3/f0");
        int archivesBefore = server.RequestCount("/" + Root() + "level3.zip");
        Run("level3", 1);
        EXPECT_EQ(r.log.back(), "complete:level3");
        int fileRequests = server.RequestCount("/" + Root() + "level3/f0") - filesBefore;
        int archiveRequests = server.RequestCount("/" + Root() + "level3.zip") - archivesBefore;
        EXPECT_EQ(fileRequests, changed == 30 ? 1 : 0);
        EXPECT_EQ(archiveRequests, changed == 30 ? 0 : 1);
        for (auto& [p, c] : files) EXPECT_EQ(Read(p), c) << p;
        // Each way reports its own event, so the count is 1 in both rounds.
        EXPECT_EQ(events->Count(changed == 30 ? "update_completed" : "download_completed"), 1);
    }
}

TEST_F(MainPackUpdate, ListNamingAFileAndItsTemporaryNameIsRefused) {
    // "p_" is where the update downloads "p"; following such a list would throw
    // the installed "p_" away on every run.
    Files next = kPack;
    next["mainapp/a.bndl_"] = "a file of its own";
    PublishPack("mainapp", next);
    Install("mainapp", kPack);
    Run();
    // The whole list is refused, not just the clashing entry, so the installed list stays as it
    // was.
    EXPECT_EQ(r.log.front(), "fail:mainapp");
    EXPECT_EQ(Read("mainapp.txt"), ChecksumListOf(kPack));
    EXPECT_FALSE(Exists("mainapp/a.bndl_"));
}

TEST_F(MainPackUpdate, PackIdsThatLeaveTheDataFolderAreRefused) {
    // The probe and the list would be found (the address is normalised), and
    // the installed list would be written to data/../outside.txt.
    server.WriteFile("android/test/outside.txt", ChecksumListOf({{"x.txt", "x"}}));
    server.WriteFile(Root() + "x.txt", "x");
    std::string outside = data.path() + "/../outside.txt";
    for (const char* id : {"../outside", "mainapp/../../outside", "/tmp/outside", ""}) {
        SCOPED_TRACE(id);
        // A file left by an earlier id would make the check below fail for the wrong one.
        std::filesystem::remove(outside);
        Run(id, 1);
        // A refused id reports its failure and then a completion, in that order. For the empty id
        // the two entries are just "fail:" and "complete:".
        EXPECT_EQ(r.log, (std::vector<std::string>{std::string("fail:") + id, std::string("complete:") + id}));
        EXPECT_FALSE(std::filesystem::exists(outside));
    }
}
