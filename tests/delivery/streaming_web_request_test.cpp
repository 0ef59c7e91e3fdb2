// The streaming download against the HTTPS test server.
#include "vorn/delivery/streaming_web_request.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/https_server.h"
#include "vorn/core/engine.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"

using namespace vorn;

namespace {

// Repeatable test bytes from 'A' to 'Z'. Within a block the letters alternate, 'A', 'N', 'A', 'N',
// and the i / 1009 term moves them on by one for the next block, where index 1009 gives 'O' and
// 1010 gives 'B'. A long body is therefore not one repeated pair.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + (i * 13 + i / 1009) % 26);
    return s;
}

// Gives each test its own server, engine and log capture. The target path lies beside the server's
// root folder, not inside it, and TearDown removes the file whether or not the test created it.
struct StreamingTest : ::testing::Test {
    TestHttpsServer server;
    Engine engine;
    LogCapture log;
    std::string local;
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        server.InstallOn(engine);
        local = server.root() + "-download.zip";
    }
    void TearDown() override { std::remove(local.c_str()); }

    // Waits on the request in a task, as callers do; true when the task resumed.
    bool Await(StreamingWebRequest& r, std::vector<float>* progress = nullptr, double max = 30) {
        // The callback keeps the bare pointer, so the vector has to outlive the request's reports.
        if (progress) r.OnProgress = [progress](float f) { progress->push_back(f); };
        bool resumed = false;
        // The waiter takes its pointers as parameters because those are copied into the
        // coroutine's frame, while captures would stay behind in the lambda object.
        auto waiter = [](StreamingWebRequest* req, bool* flag) -> Task {
            co_await *req;
            *flag = true;
        };
        engine.StartTask(waiter(&r, &resumed));
        return engine.RunUntil([&] { return resumed; }, max);
    }
};

}  // namespace

TEST_F(StreamingTest, StreamsToTheFileWithProgressFromTheAnnouncedLength) {
    std::string body = Pattern(3 * 1024 * 1024 + 77);
    server.WriteFile("big.zip", body);
    // In pieces of 512 KiB the body makes six full ones and a rest of 77 bytes, which leaves room
    // for progress values between 0 and 1.
    server.SetFault("/big.zip", {.slowBodySeconds = 0.3, .slowChunkBytes = 512 * 1024});
    // The given length of 12345 differs from the body's 3145805 bytes, so totalLength tells which
    // of the two was used.
    StreamingWebRequest r(server.Url("/big.zip"), local, 12345);
    std::vector<float> progress;
    ASSERT_TRUE(Await(r, &progress));
    EXPECT_FALSE(r.IsError()) << ::testing::PrintToString(log.Texts());
    EXPECT_EQ(r.Progress(), 1.0f);
    EXPECT_TRUE(r.downloader()->IsComplete());
    EXPECT_EQ(r.downloader()->totalLength(), static_cast<int64_t>(body.size()));  // announced over given
    bool between = false;
    for (float f : progress) between |= f > 0.0f && f < 1.0f;
    EXPECT_TRUE(between);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    r.Dispose();
    EXPECT_TRUE(fs::ReadText(local).value_or("") == body);
}

TEST_F(StreamingTest, NotFoundStopsWithErrorLine) {
    StreamingWebRequest r(server.Url("/missing.zip"), local);
    ASSERT_TRUE(Await(r));
    EXPECT_TRUE(r.IsError());
    EXPECT_TRUE(log.Contains("SingleStreamingWebRequest:404"));
}

TEST_F(StreamingTest, CodesOtherThan200AreErrors) {
    server.WriteFile("f.zip", "x");
    for (int code : {204, 301, 500}) {
        server.SetFault("/f.zip", {.status = code});
        StreamingWebRequest r(server.Url("/f.zip"), local);
        ASSERT_TRUE(Await(r));
        EXPECT_TRUE(r.IsError()) << code;
        // The log is not cleared between rounds, but the code is part of the text, so a line from
        // an earlier round cannot satisfy this.
        EXPECT_TRUE(log.Contains("SingleStreamingWebRequest:" + std::to_string(code))) << log.Texts().back();
    }
}

TEST_F(StreamingTest, NoAnnouncedLengthReportsZeroUntilComplete) {
    std::string body = Pattern(400000);
    server.WriteFile("nolen.zip", body);
    server.SetFault("/nolen.zip", {.noContentLength = true, .slowBodySeconds = 0.2, .slowChunkBytes = 100000});
    StreamingWebRequest r(server.Url("/nolen.zip"), local);
    std::vector<float> progress;
    ASSERT_TRUE(Await(r, &progress));
    EXPECT_FALSE(r.IsError()) << ::testing::PrintToString(log.Texts());
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(progress.empty());
    // The loop stops before the last value, which may be the 1 reported on completion.
    for (size_t i = 0; i + 1 < progress.size(); ++i) EXPECT_EQ(progress[i], 0.0f);
    r.Dispose();
    EXPECT_TRUE(fs::ReadText(local).value_or("") == body);
}

TEST_F(StreamingTest, ExistingFileIsReplacedByAnEmptyOneBeforeSending) {
    fs::WriteAtomic(local, std::string("old content that must go"));
    server.WriteFile("held.zip", "new");
    server.Hold("/held.zip");
    StreamingWebRequest r(server.Url("/held.zip"), local);
    // The server is still holding its answer, so the size of 0 comes from the constructor having
    // emptied the old file.
    EXPECT_EQ(std::filesystem::file_size(local), 0u);
    server.Release("/held.zip");
    ASSERT_TRUE(Await(r));
    EXPECT_FALSE(r.IsError()) << ::testing::PrintToString(log.Texts());
    r.Dispose();
    EXPECT_EQ(fs::ReadText(local).value_or(""), "new");
}

// An end without a whole answer is an error, not a quiet success.
TEST_F(StreamingTest, BrokenTransfersAreErrors) {
    server.WriteFile("f.zip", Pattern(300000));
    // The 300000-byte body is broken off after 100000 bytes, after 5000, and at 0.
    const std::vector<HttpFault> faults = {{.resetAfter = 100000}, {.cutAfter = 5000}, {.resetAfter = 0}};
    for (const HttpFault& f : faults) {
        server.SetFault("/f.zip", f);
        // The cases look for the same log text, so a line left from the previous one would hide a
        // missing report.
        log.Clear();
        StreamingWebRequest r(server.Url("/f.zip"), local);
        ASSERT_TRUE(Await(r));
        EXPECT_TRUE(r.IsError());
        EXPECT_FALSE(r.downloader()->IsComplete());
        EXPECT_TRUE(log.Contains("SingleStreamingWebRequest:"));
    }
    int port = 0;
    {
        // The inner server exists just to obtain a port number; its destructor has run before the
        // request below goes to that port.
        TestHttpsServer gone;
        port = gone.port();
    }
    StreamingWebRequest refused("https://127.0.0.1:" + std::to_string(port) + "/f.zip", local);
    ASSERT_TRUE(Await(refused));
    EXPECT_TRUE(refused.IsError());
    // Code 0 is what gets logged when no HTTP answer came at all.
    EXPECT_TRUE(log.Contains("SingleStreamingWebRequest:0"));
}

TEST_F(StreamingTest, UncreatableFileIsAnErrorWithoutARequest) {
    StreamingWebRequest r(server.Url("/x.zip"), server.root() + "/no/such/folder/x.zip");
    EXPECT_EQ(r.request(), nullptr);
    // Even with no request behind it, the object must resume its waiter instead of leaving the
    // task hanging.
    ASSERT_TRUE(Await(r));
    EXPECT_TRUE(r.IsError());
    EXPECT_EQ(server.RequestCount("/x.zip"), 0);
}

// A download ended from outside (the other chain took the slot, a cancel) is a
// failure for the task still waiting on it.
TEST_F(StreamingTest, DisposedOrAbortedBeforeTheEndIsAnError) {
    server.WriteFile("held.zip", Pattern(1000));
    for (bool dispose : {true, false}) {
        SCOPED_TRACE(dispose ? "disposed" : "aborted");
        server.Hold("/held.zip");
        StreamingWebRequest r(server.Url("/held.zip"), local);
        bool resumed = false;
        auto waiter = [](StreamingWebRequest* req, bool* flag) -> Task {
            co_await *req;
            *flag = true;
        };
        engine.StartTask(waiter(&r, &resumed));
        // Waits until the request has reached the server, so that it is ended in mid-flight and
        // not before it was sent.
        ASSERT_TRUE(engine.RunUntil([&] { return server.Waiting("/held.zip") == 1; }, 10));
        if (dispose)
            r.Dispose();
        else
            r.request()->Abort();
        // The answer is still held at this point, so the task is woken by the local ending and not
        // by data from the server.
        ASSERT_TRUE(engine.RunUntil([&] { return resumed; }, 10));
        EXPECT_TRUE(r.IsError());
        server.Release("/held.zip");
    }
}
