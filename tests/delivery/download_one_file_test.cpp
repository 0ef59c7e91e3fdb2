// The download queue against the HTTPS test server: admission one per frame
// up to the limit, groups, faults, stopping and the stale local file.
#include "vorn/delivery/download_one_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/https_server.h"
#include "vorn/core/engine.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"

using namespace vorn;
using Asset = DownloadOneFile::Asset;

namespace {

// server stands before engine, so the engine is destroyed first and the server outlives it. Tests
// drive the queue by stepping the engine; TearDown removes the files while both still live.
struct DownloadOneFileTest : ::testing::Test {
    TestHttpsServer server;
    Engine engine;
    std::string out;
    LogCapture log;
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        server.InstallOn(engine);
        // The output folder lies next to the served one, not inside it, so a download cannot land
        // among the files being served.
        out = server.root() + "-out";
    }
    void TearDown() override { std::filesystem::remove_all(out); }
    std::string Local(const std::string& name) const { return out + "/" + name; }
    // Publishes the body and returns an asset that is not queued yet, which leaves room to set
    // holds, faults and callbacks before LoadAsset.
    DownloadOneFile::AssetPtr Serve(const std::string& name, const std::string& body) {
        server.WriteFile(name, body);
        return Asset::Make(server.Url("/" + name), Local(name));
    }
};

}  // namespace

TEST_F(DownloadOneFileTest, TwelveQueuedStartOnePerFrameTenAtOnce) {
    DownloadOneFile* m = DownloadOneFile::Instance();
    EXPECT_TRUE(DownloadOneFile::IsInited());
    EXPECT_EQ(m->gameObject()->name(), "[DownloadManager]");
    EXPECT_EQ(m->maxLoadingCount, 10);
    std::vector<DownloadOneFile::AssetPtr> assets;
    for (int i = 0; i < 12; ++i) {
        std::string name = "f" + std::to_string(i) + ".txt";
        // Held answers keep every started item busy, so the counts below depend on admission
        // alone.
        server.Hold("/" + name);
        assets.push_back(Serve(name, "body " + std::to_string(i)));
        m->LoadAsset(assets.back());
    }
    // Each frame moves one asset from the queue to the items: after frame 3 there are 3 items and
    // 9 queued, after frame 10 there are 10 and 2.
    for (int frame = 1; frame <= 10; ++frame) {
        engine.Step();
        EXPECT_EQ(m->itemCount(), static_cast<size_t>(frame));
        EXPECT_EQ(m->queuedCount(), static_cast<size_t>(12 - frame));
    }
    engine.RunFrames(5);
    EXPECT_EQ(m->itemCount(), 10u);
    EXPECT_EQ(m->queuedCount(), 2u);
    for (auto* item : m->items()) EXPECT_EQ(item->gameObject()->name(), "Item");

    server.Release("/f3.txt");
    ASSERT_TRUE(engine.RunUntil([&] { return fs::Exists(Local("f3.txt")); }, 30));
    // A file on disk does not yet prove that its item is complete, so that is waited for as well.
    ASSERT_TRUE(engine.RunUntil(
        [&] {
            for (auto* item : m->items())
                if (item->isComplete()) return true;
            return false;
        },
        30));
    // A complete item keeps its slot until the next frame, so nothing has moved up yet.
    EXPECT_EQ(m->queuedCount(), 2u);
    engine.Step();  // the completed item leaves, the eleventh starts
    EXPECT_EQ(m->queuedCount(), 1u);
    EXPECT_EQ(m->itemCount(), 10u);
    EXPECT_EQ(log.Count("DownloadOneFile>> start load:"), 11);

    for (int i = 0; i < 12; ++i) server.Release("/f" + std::to_string(i) + ".txt");
    ASSERT_TRUE(engine.RunUntil([&] { return m->itemCount() == 0 && m->queuedCount() == 0; }, 60));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(fs::ReadText(Local("f" + std::to_string(i) + ".txt")).value_or(""), "body " + std::to_string(i));
    EXPECT_EQ(log.Count("DownloadOneFile>> success:"), 12);
}

TEST_F(DownloadOneFileTest, GroupWithOneFailureReportsItOnceAndProgressOnlyForSuccesses) {
    DownloadOneFile* m = DownloadOneFile::Instance();
    DownloadOneFile::AssetArray group = {Serve("a.txt", "a"), Serve("b.txt", "b"), Serve("c.txt", "c")};
    // A 404 that is held back lets a and c finish first, so the progress steps are exactly 1/3 and
    // 2/3.
    server.SetFault("/b.txt", {.status = 404});
    server.Hold("/b.txt");  // the failure comes last
    std::vector<float> progress;
    int fails = 0, successes = 0;
    m->LoadGroup(
        group, [&](const DownloadOneFile::AssetArray&) { ++successes; },
        [&](const DownloadOneFile::AssetArray& a) {
            ++fails;
            EXPECT_EQ(a.size(), 3u);
        },
        [&](const DownloadOneFile::AssetArray&, float f) { progress.push_back(f); });
    ASSERT_TRUE(engine.RunUntil([&] { return progress.size() == 2; }, 30));
    server.Release("/b.txt");
    ASSERT_TRUE(engine.RunUntil([&] { return fails > 0; }, 30));
    engine.RunFrames(3);
    EXPECT_EQ(fails, 1);
    EXPECT_EQ(successes, 0);
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_FLOAT_EQ(progress[0], 1.0f / 3);
    EXPECT_FLOAT_EQ(progress[1], 2.0f / 3);
    EXPECT_TRUE(log.Contains("DownloadOneFile>> error:" + Local("b.txt")));
    EXPECT_FALSE(fs::Exists(Local("b.txt")));
    EXPECT_EQ(m->itemCount(), 1u);  // the failed item keeps its slot

    m->LoadGroup(
        {}, [&](const DownloadOneFile::AssetArray&) { ++successes; }, nullptr);
    engine.RunFrames(2);
    EXPECT_EQ(successes, 0);
}

// Every end without a whole answer is a failure; odd but whole answers succeed.
TEST_F(DownloadOneFileTest, FaultsEndInErrorOrWholeFile) {
    std::string body(150000, 'x');
    // The pattern repeats every 23 bytes. 50000 leaves 21 when divided by 23, so a chunk that is
    // lost, doubled or swapped changes the body.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
    struct Case {
        const char* name;
        HttpFault fault;
        bool ok;
    };
    // With a declared length, an answer that ends early is known to be short: cut stops after 1000
    // of 150000 bytes. Without a length the end of the connection ends the body, so the file
    // counts as whole.
    const std::vector<Case> cases = {
        {"status", {.status = 500}, false},
        {"cut", {.cutAfter = 1000}, false},
        {"reset", {.resetAfter = 60000}, false},
        {"no length", {.noContentLength = true}, true},
        {"slow", {.slowBodySeconds = 0.2, .slowChunkBytes = 50000}, true},
        {"late", {.headerDelaySeconds = 0.2}, true},
    };
    DownloadOneFile* m = DownloadOneFile::Instance();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file name of its own for each case, because a local file left by an earlier one would
        // be kept, as the stale file test shows.
        std::string name = "case" + std::to_string(n++) + ".bin";
        auto a = Serve(name, body);
        server.SetFault("/" + name, c.fault);
        int done = 0, failed = 0;
        a->onComplete = [&](const DownloadOneFile::AssetPtr&) { ++done; };
        a->onError = [&] { ++failed; };
        m->LoadAsset(a);
        ASSERT_TRUE(engine.RunUntil([&] { return done + failed > 0; }, 30));
        EXPECT_EQ(done, c.ok ? 1 : 0);
        EXPECT_EQ(failed, c.ok ? 0 : 1);
        EXPECT_EQ(fs::ReadText(Local(name)).value_or("(none)"), c.ok ? body : std::string("(none)"));
    }

    // No server at all.
    int port = 0;
    {
        TestHttpsServer gone;
        // The server dies with the block, so its port was just valid and nothing listens on it
        // now.
        port = gone.port();
    }
    auto a = Asset::Make("https://127.0.0.1:" + std::to_string(port) + "/x", Local("x"));
    bool failed = false;
    a->onError = [&] { failed = true; };
    m->LoadAsset(a);
    ASSERT_TRUE(engine.RunUntil([&] { return failed; }, 30));
    EXPECT_FALSE(fs::Exists(Local("x")));
}

TEST_F(DownloadOneFileTest, StaleLocalFileIsKeptAndReportedAsSuccess) {
    auto a = Serve("s/stale.txt", "fresh");
    fs::CreateDirectories(out + "/s");
    fs::WriteAtomic(Local("s/stale.txt"), std::string("stale"));
    bool done = false;
    a->onComplete = [&](const DownloadOneFile::AssetPtr& got) {
        done = true;
        EXPECT_EQ(got, a);
    };
    DownloadOneFile::Instance()->LoadAsset(a);
    ASSERT_TRUE(engine.RunUntil([&] { return done; }, 30));
    // The success callback says nothing about new content: a caller that needs it must remove the
    // old file before loading.
    EXPECT_EQ(fs::ReadText(Local("s/stale.txt")).value_or(""), "stale");
    EXPECT_TRUE(log.Contains("DownloadOneFile>> success:" + Local("s/stale.txt")));
}

TEST_F(DownloadOneFileTest, StopLoadAssetAndDisposeAll) {
    DownloadOneFile* m = DownloadOneFile::Instance();
    auto held = Serve("held.txt", "h");
    auto queued = Serve("q.txt", "q");
    server.Hold("/held.txt");
    m->LoadAsset(held);
    engine.Step();
    ASSERT_EQ(m->itemCount(), 1u);
    m->LoadAsset(held);  // again, still queued
    m->LoadAsset(queued);
    // Stops both the running item and its second entry in the queue: of the two queued assets,
    // just q.txt is left.
    m->StopLoadAsset(held);
    EXPECT_EQ(m->itemCount(), 0u);
    EXPECT_EQ(m->queuedCount(), 1u);
    EXPECT_EQ(m->gameObject()->transform()->childCount(), 0);

    bool qDone = false;
    queued->onComplete = [&](const DownloadOneFile::AssetPtr&) { qDone = true; };
    ASSERT_TRUE(engine.RunUntil([&] { return qDone; }, 30));

    auto h2 = Serve("held2.txt", "h2");
    server.Hold("/held2.txt");
    m->LoadAsset(h2);
    m->LoadAsset(Serve("later.txt", "l"));
    // One frame admits held2 and leaves later in the queue, so DisposeAll meets a running and a
    // waiting download.
    engine.Step();
    m->DisposeAll();
    EXPECT_EQ(m->queuedCount(), 0u);
    engine.RunFrames(2);
    EXPECT_EQ(m->itemCount(), 0u);
    EXPECT_EQ(m->gameObject()->transform()->childCount(), 0);
    // The answer is let go after the disposal, to catch a late write by the dropped download.
    server.Release("/held2.txt");
    engine.RunFrames(5);
    EXPECT_FALSE(fs::Exists(Local("held2.txt")));
    EXPECT_FALSE(fs::Exists(Local("later.txt")));
}

TEST_F(DownloadOneFileTest, EmptyBodyIsAnEmptyFile) {
    auto a = Serve("empty.txt", "");
    bool done = false;
    a->onComplete = [&](const DownloadOneFile::AssetPtr&) { done = true; };
    DownloadOneFile::Instance()->LoadAsset(a);
    ASSERT_TRUE(engine.RunUntil([&] { return done; }, 10));
    // Tested by existence and size, because value_or on a read would show the same empty text for
    // a missing file.
    ASSERT_TRUE(std::filesystem::exists(Local("empty.txt")));
    EXPECT_EQ(std::filesystem::file_size(Local("empty.txt")), 0u);
}

TEST_F(DownloadOneFileTest, SimpleDownloadReleasedBeforeItsEndIsAnError) {
    server.WriteFile("held.txt", "body");
    server.Hold("/held.txt");
    auto d = std::make_shared<SimpleDownload>(server.Url("/held.txt"));
    bool resumed = false;
    // A coroutine keeps copies of its parameters but not of lambda captures, so the download and
    // the flag are passed in.
    auto waiter = [](std::shared_ptr<SimpleDownload> dl, bool* flag) -> Task {
        co_await std::static_pointer_cast<Waitable>(dl);
        *flag = true;
    };
    engine.StartTask(waiter(d, &resumed));
    // Waits until the request has reached the server, so Dispose breaks off a transfer that is
    // under way.
    ASSERT_TRUE(engine.RunUntil([&] { return server.Waiting("/held.txt") == 1; }, 10));
    d->Dispose();
    // Dispose must wake the waiting task, which would otherwise hang on the held answer.
    ASSERT_TRUE(engine.RunUntil([&] { return resumed; }, 10));
    EXPECT_TRUE(d->isError());
    server.Release("/held.txt");
}
