/*
 * Runs sub-app installs end to end against the fixture's local server, in two groups: foreground
 * downloads through DownloadSonApp and the background chain through BackDownloadSonApp. A test
 * publishes the archives ID.zip and IDraw.zip with their list ID.txt, sets faults where it needs
 * them, starts the client and attaches the reports before it asks for a download. The engine then
 * runs until a report or the chain's end, and the report log, the data folder and the recorded
 * events are compared. The two ways of downloading share one streaming slot, so starting one ends
 * the other.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/content_fixture.h"

using namespace vorn;
using namespace vorn::test;

namespace {

struct SubAppDownload : ::testing::Test, ContentFixture {
    Reports r;
    AppUpdateAndDownloader_Vorn* dl = nullptr;
    // Runs one whole install with a fresh client and empty reports, so it can be called repeatedly
    // in one test. The reports must be attached before DownloadSonApp, or an early failure could
    // go unseen.
    void Download(const std::string& id, int version = 1) {
        dl = Start();
        r = {};
        r.Attach(dl);
        dl->DownloadSonApp(id, version);
        EXPECT_TRUE(RunUntil([&] { return r.ended; }));
        engine->RunFrames(8);  // the clean-up after the last report
    }
};

// The names carry no folder: publishing puts them under the id, so "level3.bndl" is installed as
// "level3/level3.bndl" and "voice.ogg" as "level3raw/voice.ogg".
const Files kBundle = {{"level3.bndl", "bundle bytes"}, {"comm.bndl", "common"}};
const Files kRaw = {{"voice.ogg", "raw bytes"}};

}  // namespace

TEST_F(SubAppDownload, InstallsBothArchivesAndReportsEvents) {
    PublishSubApp("level3", kBundle, kRaw);
    Download("level3");
    EXPECT_EQ(r.log, (std::vector<std::string>{"complete:level3"}));
    EXPECT_TRUE(AppUpdateAndDownloader_Vorn::IsAppIsInstalled("level3"));
    EXPECT_EQ(Read("level3/level3.bndl"), "bundle bytes");
    EXPECT_EQ(Read("level3raw/voice.ogg"), "raw bytes");
    // The archives are removed once their contents are in place.
    EXPECT_FALSE(Exists("level3.zip"));
    EXPECT_FALSE(Exists("level3raw.zip"));
    // Events do not carry the raw id: "level3" is sent as "subapp3".
    StringMap start{{"sub_app_id", "subapp3"}, {"download_from", server.Url("/")}, {"pre_cache", "no"}};
    EXPECT_EQ(events->Find("download_start")->params, start);
    const auto* done = events->Find("download_completed");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->params.Get("sub_app_id"), "subapp3");
    // The time taken varies from run to run, so just its presence is checked.
    EXPECT_TRUE(done->params.Contains("download_time"));
}

TEST_F(SubAppDownload, WithoutRawArchiveProgressIsPointFourPointNineOne) {
    PublishSubApp("level4", kBundle, {});
    Download("level4");
    EXPECT_EQ(r.log, (std::vector<std::string>{"complete:level4"}));
    std::vector<float> steps;  // the step ends, each once
    // Values between the step ends are dropped, and so are repeats in a row: reports of 0.2, 0.4,
    // 0.4, 0.9, 1 would give 0.4, 0.9, 1. Exact comparison works because the ends are expected as
    // these very floats.
    for (float p : r.progress)
        if ((p == 0.4f || p == 0.9f || p == 1.0f) && (steps.empty() || steps.back() != p)) steps.push_back(p);
    EXPECT_EQ(steps, (std::vector<float>{0.4f, 0.9f, 1.0f}));
    for (float p : r.progress) EXPECT_LE(p, 1.0f);
}

TEST_F(SubAppDownload, SecondCallCancelsTheFirst) {
    PublishSubApp("level1", kBundle, kRaw);
    PublishSubApp("level2", kBundle, kRaw);
    // The two-second delay keeps "level1" in flight when the second call comes at half a second.
    server.SetFault("/" + Root() + "level1.zip", {.headerDelaySeconds = 2});
    dl = Start();
    r.Attach(dl);
    dl->DownloadSonApp("level1", 1);
    engine->RunFor(0.5);
    dl->DownloadSonApp("level2", 1);
    ASSERT_TRUE(RunUntil([&] { return r.ended; }));
    // Runs on past the moment the delayed answer for "level1" would have arrived, so a late report
    // from the cancelled download would show up in the log.
    engine->RunFor(3);
    EXPECT_EQ(r.log, (std::vector<std::string>{"complete:level2"}));
    EXPECT_FALSE(AppUpdateAndDownloader_Vorn::IsAppIsInstalled("level1"));
}

TEST_F(SubAppDownload, UpdateModeOffFailsAfterOneFrame) {
    config = R"({"testLocalUrl": true, "UpdateMode": false})";
    dl = Start();
    r.Attach(dl);
    dl->DownloadSonApp("level3", 1);
    // A single frame has to be enough, since nothing is asked of the server in this mode.
    engine->Step();
    EXPECT_EQ(r.log, (std::vector<std::string>{"fail:level3"}));
}

TEST_F(SubAppDownload, ArchiveNotMatchingItsMetaIsAFailedDownload) {
    PublishSubApp("level5", kBundle, kRaw);
    // Overwrites the published meta, "checksum|number", with the checksum of other bytes, while
    // the archive itself stays intact.
    server.WriteFile(Root() + "level5.zip.txt", Md5Hex("other") + "|123");
    Download("level5");
    EXPECT_EQ(r.log.front(), "fail:level5");
    EXPECT_FALSE(AppUpdateAndDownloader_Vorn::IsAppIsInstalled("level5"));
    EXPECT_FALSE(Exists("level5.zip"));
    EXPECT_EQ(events->Count("download_fail"), 1);
}

TEST_F(SubAppDownload, BundleArchiveThatCannotBeUnpackedFailsTheInstall) {
    // Published without a meta, as a checksum that did not match would stop the install before it
    // came to unpacking.
    PublishSubApp("level6", kBundle, kRaw, 1, /*withMeta=*/false);
    server.WriteFile(Root() + "level6.zip", "this is not a zip archive");
    Download("level6");
    EXPECT_EQ(r.log.back(), "fail:level6");
    EXPECT_FALSE(Exists("level6.txt"));
    EXPECT_EQ(events->Count("download_fail"), 1);
}

TEST_F(SubAppDownload, ArchiveEntriesOutsideTheDataFolderAreRefused) {
    // The second entry would land beside the data folder. A good entry comes first, so the refusal
    // must also cover an archive that is partly in order.
    MakeZip(server.root() + "/" + Root() + "evil.zip", {{"evil/ok.txt", "ok"}, {"../escaped.txt", "bad"}});
    server.WriteFile(Root() + "evil.txt", "evil/ok.txt|" + Md5Hex("ok") + "\n");
    Download("evil");
    EXPECT_EQ(r.log.back(), "fail:evil");
    EXPECT_FALSE(std::filesystem::exists(data.path() + "/../escaped.txt"));
    EXPECT_FALSE(Exists("evil.txt"));
}

TEST_F(SubAppDownload, RawArchiveThatFailsFailsTheInstall) {
    // The arrange step runs after a complete, valid publish and spoils just the raw archive or its
    // meta.
    struct Case {
        const char* name;
        std::function<void(SubAppDownload&)> arrange;
    };
    // SetFault wants the request path with its leading slash, whereas WriteFile takes a path
    // relative to the server's root.
    const std::string raw = "/" + Root() + "level3raw.zip";
    std::vector<Case> cases = {
        {"connection reset", [raw](SubAppDownload& t) { t.server.SetFault(raw, {.resetAfter = 10}); }},
        {"archive does not match its meta",
         [](SubAppDownload& t) { t.server.WriteFile(t.Root() + "level3raw.zip.txt", Md5Hex("other") + "|9"); }},
        {"archive cannot be unpacked",
         [](SubAppDownload& t) {
             // The broken archive gets a matching meta, so it passes the checksum and fails in
             // unpacking.
             t.server.WriteFile(t.Root() + "level3raw.zip", "not an archive");
             t.WriteMeta(t.Root() + "level3raw.zip");
         }},
        {"meta on the server, archive missing", [raw](SubAppDownload& t) { t.server.SetFault(raw, {.status = 404}); }},
        {"archive on the server, meta failing",
         [raw](SubAppDownload& t) {
             // A raw archive that does not exist is allowed, as "level4" shows. A 500 for the meta
             // does not prove that, so the 404 for the archive must not be read as "there is
             // none".
             t.server.SetFault(raw + ".txt", {.status = 500});
             t.server.SetFault(raw, {.status = 404});
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearFaults();
        // Leftovers of the previous case could make the sub-app look installed or hide a failure.
        // Publishing again below also restores the server files that case overwrote.
        for (const char* rel : {"level3", "level3raw", "level3.txt", "level3.zip", "level3raw.zip"})
            std::filesystem::remove_all(data / rel);
        PublishSubApp("level3", kBundle, kRaw);
        c.arrange(*this);
        Download("level3");
        EXPECT_EQ(r.log.back(), "fail:level3");
        EXPECT_FALSE(Exists("level3.txt"));
        EXPECT_FALSE(AppUpdateAndDownloader_Vorn::IsAppIsInstalled("level3"));
        // Events add up over the cases, so zero here covers the earlier rounds as well.
        EXPECT_EQ(events->Count("download_completed"), 0);
    }
}

TEST_F(SubAppDownload, ArchiveEntriesOutsideTheSubAppsFoldersAreRefused) {
    // Each archive may only fill its own folder: "ID/" for ID.zip, "IDraw/" for IDraw.zip.
    struct Case {
        const char* name;
        Files bundle, raw;
        std::string victim;  // a file the archive would have written
    };
    // "level3x/a" begins with "level3" but not with "level3/", so the folder has to be compared
    // with its slash. "level3raw/v" is right in the raw archive and wrong in the bundle one, so
    // the allowed folder depends on the archive.
    std::vector<Case> cases = {
        {"the main pack's list", {{"level3/a", "a"}, {"mainapp.txt", "forged"}}, {{"level3raw/v", "v"}}, "mainapp.txt"},
        {"the game module", {{"bytes/GameLogic.dll.bytes", "forged"}}, {}, "bytes/GameLogic.dll.bytes"},
        {"another sub-app", {{"level3/a", "a"}}, {{"level4/x", "forged"}}, "level4/x"},
        {"the raw folder from the bundle archive", {{"level3raw/v", "forged"}}, {}, "level3raw/v"},
        {"a folder that only starts alike", {{"level3x/a", "forged"}}, {}, "level3x/a"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(server.root() + "/android");
        std::string root = server.root() + "/" + Root();
        // Built by hand because the entry names must reach the archive exactly as given. The metas
        // match, which leaves the names as the reason for refusal.
        MakeZip(root + "level3.zip", c.bundle);
        WriteMeta(Root() + "level3.zip");
        // Cases aimed at the bundle archive get a valid raw one, so the failure cannot come from
        // there.
        if (c.raw.empty()) c.raw = {{"level3raw/v", "v"}};
        MakeZip(root + "level3raw.zip", c.raw);
        WriteMeta(Root() + "level3raw.zip");
        server.WriteFile(Root() + "level3.txt", "level3/a|" + Md5Hex("a") + "\n");
        Download("level3");
        EXPECT_EQ(r.log.back(), "fail:level3");
        // Compares content instead of existence: the check holds whether the victim is absent or
        // still has its own bytes.
        EXPECT_NE(Read(c.victim), "forged");
        EXPECT_FALSE(Exists("level3.txt"));
    }
}

TEST_F(SubAppDownload, EntriesNamedLikeAnotherEntryPlusUnderscoreAreKept) {
    // "x_" comes first, so writing "x" through a temporary "x_" would lose it.
    PublishSubApp("level3", kBundle, kRaw);
    std::vector<ZipWriteEntry> entries;
    // The order matters and is kept in the archive. The "y" names repeat the trap two deep:
    // writing "y_" through "y__" would lose the first entry, and writing "y" through "y_" the
    // second.
    for (const char* name : {"level3/x_", "level3/x", "level3/y__", "level3/y_", "level3/y"})
        entries.push_back({scratch.Write(std::string("order/") + name, std::string("content of ") + name), name});
    std::string err;
    ASSERT_TRUE(WriteZip(server.root() + "/" + Root() + "level3.zip", entries, &err)) << err;
    // The archive from PublishSubApp has just been replaced, so its meta must be written anew to
    // match.
    WriteMeta(Root() + "level3.zip");
    Download("level3");
    EXPECT_EQ(r.log, (std::vector<std::string>{"complete:level3"}));
    for (const char* name : {"level3/x_", "level3/x", "level3/y__", "level3/y_", "level3/y"})
        EXPECT_EQ(Read(name), std::string("content of ") + name);
}

TEST_F(SubAppDownload, DeleteAppLowerCasesTheId) {
    PublishSubApp("level3", kBundle, kRaw);
    Download("level3");
    ASSERT_TRUE(AppUpdateAndDownloader_Vorn::IsAppIsInstalled("level3"));
    // The capital letter must not matter: the call has to remove both folders of "level3", the
    // bundle one and the raw one.
    AppUpdateAndDownloader_Vorn::DeleteApp("Level3");
    EXPECT_FALSE(AppUpdateAndDownloader_Vorn::IsAppIsInstalled("level3"));
    EXPECT_FALSE(Exists("level3"));
    EXPECT_FALSE(Exists("level3raw"));
}

TEST_F(SubAppDownload, DownloadAFileFetchesThePathUnderThePacksRoot) {
    server.WriteFile(Root() + "level3/extra/pic.png", "picture");
    dl = Start();
    bool done = false, failed = false;
    dl->DownloadAFile(
        "level3", "level3/extra/pic.png", "level3/extra/pic.png", nullptr, [&] { done = true; }, [&] { failed = true; },
        false);
    ASSERT_TRUE(RunUntil([&] { return done || failed; }));
    EXPECT_TRUE(done) << "failed=" << failed << " t=" << engine->time();
    EXPECT_EQ(Read("level3/extra/pic.png"), "picture");
    // The name with "_" added is the temporary one used while downloading; after success it must
    // be gone.
    EXPECT_FALSE(Exists("level3/extra/pic.png_"));
    // Both flags are reset, or the next RunUntil would end at once on the first result.
    failed = done = false;
    // The path climbs out of the pack's root, and the refusal must arrive through the failure
    // callback.
    dl->DownloadAFile(
        "level3", "../../etc/passwd", "x", nullptr, [&] { done = true; }, [&] { failed = true; }, false);
    ASSERT_TRUE(RunUntil([&] { return done || failed; }));
    EXPECT_TRUE(failed);
}

// ---------------------------------------------------------------------------

struct Precache : ::testing::Test, ContentFixture {
    Reports r;
};

TEST_F(Precache, ChainFetchesEachEntryAndRenamesLevelToRoom) {
    PublishSubApp("level1", kBundle, kRaw, 2);
    PublishSubApp("level2", kBundle, kRaw, 2);
    auto* dl = Start();
    // With false the reports follow the background chain, logged as "backcomplete" and "backfail",
    // and not the foreground downloads.
    r.Attach(dl, false);
    dl->BackDownloadSonApp({{"level1", 2}, {"level2", 2}}, 2 | 4, "", "");
    // Waits for the task itself, because a report for the first entry does not mean the chain is
    // through.
    ASSERT_TRUE(RunUntil([&] { return !dl->_BackdownloadTask_Vorn.IsRunning(); }));
    EXPECT_EQ(r.log, (std::vector<std::string>{"backcomplete:level1", "backcomplete:level2"}));
    EXPECT_EQ(engine->preferences().GetInt("install_app_level2", 0), 2);
    const auto* done = events->Find("download_completed");
    // The two events name the same sub-app differently: "level1" is "room1" on completion and
    // "subapp1" at the start.
    EXPECT_EQ(done->params.Get("sub_app_id"), "room1");
    EXPECT_EQ(events->Find("download_start")->params.Get("sub_app_id"), "subapp1");
    EXPECT_EQ(dl->getNowDownloadingApp(), "");
}

TEST_F(Precache, SameQueueKeepsTheChainAndAReorderedOneRestarts) {
    PublishSubApp("a", kBundle, kRaw, 1);
    PublishSubApp("b", kBundle, kRaw, 1);
    server.SetFault("/" + Root() + "a.zip", {.headerDelaySeconds = 1});
    auto* dl = Start();
    r.Attach(dl, false);
    dl->BackDownloadSonApp({{"a", 1}, {"b", 1}}, 0, "", "");
    engine->RunFor(0.3);
    // A copy of the handle still refers to the first task after the client has stored a new one.
    TaskHandle first = dl->_BackdownloadTask_Vorn;
    dl->BackDownloadSonApp({{"a", 1}, {"b", 1}}, 0, "", "");
    EXPECT_TRUE(first == dl->_BackdownloadTask_Vorn);
    EXPECT_TRUE(first.IsRunning());
    dl->BackDownloadSonApp({{"b", 1}, {"a", 1}}, 0, "", "");
    // Checked without running a frame: the reordered queue stops the old task and moves on to "b"
    // within the call itself.
    EXPECT_FALSE(first.IsRunning());
    EXPECT_EQ(dl->getNowDownloadingApp(), "b");
    ASSERT_TRUE(RunUntil([&] { return !dl->_BackdownloadTask_Vorn.IsRunning(); }));
    // "a" appears once, so its interrupted first attempt left no report.
    EXPECT_EQ(r.log, (std::vector<std::string>{"backcomplete:b", "backcomplete:a"}));
}

TEST_F(Precache, AllInstalledStartsNothing) {
    Install("a", {{"a/x", "1"}});
    auto* dl = Start();
    LogCapture logs;
    // Installed entries are taken out of the queue first; with none left, no task is started.
    dl->BackDownloadSonApp({{"a", 1}}, 2, "", "");
    EXPECT_TRUE(logs.Contains("nothing to download"));
    EXPECT_FALSE(dl->_BackdownloadTask_Vorn.IsRunning());
}

TEST_F(Precache, ForegroundDownloadCancelsTheChain) {
    PublishSubApp("a", kBundle, kRaw, 1);
    PublishSubApp("b", kBundle, kRaw, 1);
    server.SetFault("/" + Root() + "a.zip", {.headerDelaySeconds = 1});
    auto* dl = Start();
    r.Attach(dl, false);
    Reports fg;
    fg.Attach(dl);
    dl->BackDownloadSonApp({{"a", 1}}, 0, "", "");
    engine->RunFor(0.3);
    dl->DownloadSonApp("b", 1);
    // The chain is already stopped when DownloadSonApp returns, before another frame has run.
    EXPECT_FALSE(dl->_BackdownloadTask_Vorn.IsRunning());
    ASSERT_TRUE(RunUntil([&] { return fg.ended; }));
    EXPECT_EQ(fg.log, (std::vector<std::string>{"complete:b"}));
    EXPECT_TRUE(r.log.empty());  // the chain never reports
}

TEST_F(Precache, MissingRawArchiveIsAFailure) {
    // Unlike the foreground download, which completes without a raw archive, the chain requires
    // both.
    PublishSubApp("a", kBundle, {}, 1);
    auto* dl = Start();
    r.Attach(dl, false);
    dl->BackDownloadSonApp({{"a", 1}}, 0, "", "");
    ASSERT_TRUE(RunUntil([&] { return r.ended; }));
    EXPECT_EQ(r.log, (std::vector<std::string>{"backfail:a"}));
    EXPECT_FALSE(Exists("a.txt"));
}

TEST_F(Precache, VersionOfZeroOrLessMeansTheConfiguredOne) {
    config = R"({"testLocalUrl": true, "wrapVersion": 2})";
    PublishSubApp("a", kBundle, kRaw, 2);
    PublishSubApp("b", kBundle, kRaw, 2);
    auto* dl = Start();
    r.Attach(dl, false);
    dl->BackDownloadSonApp({{"a", 0}, {"b", -1}}, 0, "", "");
    ASSERT_TRUE(RunUntil([&] { return !dl->_BackdownloadTask_Vorn.IsRunning(); }));
    EXPECT_EQ(r.log, (std::vector<std::string>{"backcomplete:a", "backcomplete:b"}));
    // The stored version is the configured 2, not the -1 that was passed in.
    EXPECT_EQ(engine->preferences().GetInt("install_app_b", 0), 2);
}

TEST_F(Precache, ArchiveEntriesOutsideTheSubAppsFolderAreRefused) {
    std::string root = server.root() + "/" + Root();
    // Both metas match their archives, so the one thing wrong is the entry outside "a/".
    MakeZip(root + "a.zip", {{"a/x", "x"}, {"mainapp.txt", "forged"}});
    WriteMeta(Root() + "a.zip");
    MakeZip(root + "araw.zip", {{"araw/y", "y"}});
    WriteMeta(Root() + "araw.zip");
    server.WriteFile(Root() + "a.txt", "a/x|" + Md5Hex("x") + "\n");
    auto* dl = Start();
    r.Attach(dl, false);
    dl->BackDownloadSonApp({{"a", 1}}, 0, "", "");
    ASSERT_TRUE(RunUntil([&] { return r.ended; }));
    EXPECT_EQ(r.log, (std::vector<std::string>{"backfail:a"}));
    EXPECT_FALSE(Exists("mainapp.txt"));
    EXPECT_FALSE(Exists("a.txt"));
}

TEST_F(Precache, StartingDuringAForegroundDownloadFailsTheForegroundOne) {
    // The chain takes the shared streaming slot; the foreground download it
    // ends must fail, not unpack what had arrived.
    PublishSubApp("a", kBundle, kRaw, 1);
    // Without a meta no checksum would catch a shortened archive, so the failure has to come from
    // the interrupted download itself.
    PublishSubApp("b", kBundle, kRaw, 1, /*withMeta=*/false);
    server.Hold("/" + Root() + "braw.zip");
    auto* dl = Start();
    Reports fg;
    fg.Attach(dl);
    dl->DownloadSonApp("b", 1);
    // The foreground download has now got as far as its raw archive and occupies the slot.
    ASSERT_TRUE(RunUntil([&] { return server.Waiting("/" + Root() + "braw.zip") == 1; }));
    dl->BackDownloadSonApp({{"a", 1}}, 0, "", "");
    server.Release("/" + Root() + "braw.zip");
    ASSERT_TRUE(RunUntil([&] { return fg.ended; }));
    EXPECT_EQ(fg.log.back(), "fail:b");
    EXPECT_FALSE(Exists("b.txt"));
}
