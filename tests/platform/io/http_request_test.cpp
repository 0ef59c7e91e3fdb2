// The network backend against the HTTPS test server: bodies, status codes,
// scripted faults, time-outs, TLS verification, abort and the real-time hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/io/backends.h"
#include "platform/io/curl_backend.h"
#include "support/https_server.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"
#include "vorn/io/web_request.h"

using namespace vorn;

namespace {

// Runs real HTTPS transfers between a local test server and an engine and checks how each one
// ends: success, protocol error, connection error or data processing error. A test writes a file
// on the server, scripts a fault for its path if it needs one, sends a request and runs frames
// until the request is done. Bodies come from a repeatable pattern and are read either from the
// request's buffer or from a sink. The count of real operations in flight must be back at zero
// after a request ends.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    // Steps of 7 visit all 26 letters before repeating, and i / 251 shifts the cycle by one every
    // 251 bytes, so misplaced pieces are noticed. Index 0 gives 'a', 1 gives 'h', and 251 gives
    // 'q' where the plain cycle would give 'p'.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

// Records the announced length, the bytes and the completion call separately, so a test can tell a
// body that merely stopped from one that was completed.
class CollectSink : public DownloadSink {
public:
    std::string body;
    uint64_t length = 0;
    bool completed = false;
    void ReceiveContentLength(uint64_t n) override { length = n; }
    bool ReceiveData(const uint8_t* d, size_t n) override {
        body.append(reinterpret_cast<const char*>(d), n);
        // True lets the transfer go on; false ends the request, as SinkRefusalEndsTheRequest
        // shows.
        return true;
    }
    void CompleteContent() override { completed = true; }
};

struct HttpRequestTest : ::testing::Test {
    TestHttpsServer server;
    Engine engine;
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        server.InstallOn(engine);
    }
    // Runs frames until the request is done. It returns false when maxSeconds pass first, so
    // callers assert on it before they read any result.
    bool Finish(const std::shared_ptr<WebRequest>& r, double maxSeconds = 30) {
        return engine.RunUntil([&] { return r->isDone(); }, maxSeconds);
    }
};

}  // namespace

TEST_F(HttpRequestTest, BufferedBodyHeadersAndRealTimeHold) {
    std::string body = Pattern(300000);
    server.WriteFile("dir/file.bin", body);
    auto r = WebRequest::Get(server.Url("/dir/file.bin"));
    r->SetRequestHeader("Accept-Encoding", "");
    r->SetRequestHeader("X-Test", "yes");
    r->Send(&engine);
    // The request counts as a real operation from Send on, before any frame has run, and stops
    // counting once it is done.
    EXPECT_EQ(engine.RealOperationsInFlight(), 1);
    ASSERT_TRUE(Finish(r));
    EXPECT_EQ(r->result(), RequestResult::Success) << r->error();
    EXPECT_EQ(r->responseCode(), 200);
    EXPECT_EQ(r->text(), body);
    EXPECT_EQ(r->downloadProgress(), 1.0f);
    EXPECT_EQ(engine.RealOperationsInFlight(), 0);
    // (The server's parser drops empty header values, so the empty "Accept-Encoding" is not visible here.)
    EXPECT_EQ(server.LastRequestHeader("/dir/file.bin", "X-Test"), "yes");
}

TEST_F(HttpRequestTest, StatusCodesAreProtocolErrors) {
    server.WriteFile("f.txt", "x");
    // The transfer itself succeeds here; the status alone turns the result into a ProtocolError,
    // with the code kept in both responseCode and the error text.
    for (int code : {404, 500, 403}) {
        server.SetFault("/f.txt", {.status = code});
        auto r = WebRequest::Get(server.Url("/f.txt"));
        r->Send(&engine);
        ASSERT_TRUE(Finish(r));
        EXPECT_EQ(r->result(), RequestResult::ProtocolError) << code;
        EXPECT_EQ(r->responseCode(), code);
        EXPECT_NE(r->error().find(std::to_string(code)), std::string::npos);
    }
    // No fault is scripted for this path, so the 404 is the server's own answer for a file it does
    // not have.
    auto missing = WebRequest::Get(server.Url("/nothing-here"));
    missing->Send(&engine);
    ASSERT_TRUE(Finish(missing));
    EXPECT_EQ(missing->responseCode(), 404);
}

// Every scripted fault, buffered and streamed: the broken ones end in a
// connection error, the merely odd ones deliver the whole body.
TEST_F(HttpRequestTest, ScriptedFaultsInBothBodyModes) {
    std::string body = Pattern(200000);
    server.WriteFile("f.bin", body);
    struct Case {
        const char* name;
        HttpFault fault;
        bool ok;
    };
    // The cuts at 50000 and 70000 fall inside the 200000-byte body, so some data has arrived
    // before the break. The slow body is sent in 200000 / 40000 = 5 chunks.
    const std::vector<Case> cases = {
        {"cut short", {.cutAfter = 50000}, false},
        {"reset", {.resetAfter = 70000}, false},
        {"reset before body", {.resetAfter = 0}, false},
        {"no length", {.noContentLength = true}, true},
        {"slow body", {.slowBodySeconds = 0.3, .slowChunkBytes = 40000}, true},
        {"late headers", {.headerDelaySeconds = 0.3}, true},
    };
    for (const Case& c : cases)
        for (bool streamed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (streamed ? " streamed" : " buffered"));
            server.SetFault("/f.bin", c.fault);
            auto r = WebRequest::Get(server.Url("/f.bin"));
            // Created in both modes but attached only when streaming. In buffered mode it must
            // stay untouched, which is why completed is compared with streamed below.
            auto sink = std::make_shared<CollectSink>();
            if (streamed) r->SetDownloadSink(sink);
            r->Send(&engine);
            ASSERT_TRUE(Finish(r));
            if (c.ok) {
                EXPECT_EQ(r->result(), RequestResult::Success) << r->error();
                EXPECT_EQ(streamed ? sink->body : r->text(), body);
                EXPECT_EQ(sink->completed, streamed);
            } else {
                EXPECT_EQ(r->result(), RequestResult::ConnectionError);
                EXPECT_FALSE(r->error().empty());
                EXPECT_FALSE(sink->completed);
            }
            EXPECT_EQ(engine.RealOperationsInFlight(), 0);
        }
}

TEST_F(HttpRequestTest, TimeoutCountsRealSeconds) {
    server.WriteFile("late.txt", "late");
    // The 20 s delay is longer than the 15 s that Finish waits, so only the one-second time-out
    // can end the request in time.
    server.SetFault("/late.txt", {.headerDelaySeconds = 20});
    auto r = WebRequest::Get(server.Url("/late.txt"));
    r->timeout = 1;
    r->Send(&engine);
    double start = engine.time();
    ASSERT_TRUE(Finish(r, 15));
    EXPECT_EQ(r->result(), RequestResult::ConnectionError);
    EXPECT_NE(r->error().find("timeout"), std::string::npos) << r->error();
    EXPECT_GE(engine.time() - start, 0.9);  // the virtual clock followed the real second
}

TEST_F(HttpRequestTest, RefusedConnectionAndUntrustedCertificate) {
    int port = 0;
    {
        // The server is destroyed at the end of this block, which leaves a port number that was
        // just valid but has no listener.
        TestHttpsServer gone;
        port = gone.port();
    }
    auto refused = WebRequest::Get("https://127.0.0.1:" + std::to_string(port) + "/x");
    refused->Send(&engine);
    ASSERT_TRUE(Finish(refused));
    EXPECT_EQ(refused->result(), RequestResult::ConnectionError);
    EXPECT_EQ(refused->responseCode(), 0);

    // Without the test CA the server's certificate is not trusted: verification stays on.
    server.WriteFile("f.txt", "x");
    Engine plain;
    plain.settings().Set("ca_file", std::string("/nonexistent/ca.pem"));
    InstallDefaultBackends(plain);
    auto r = WebRequest::Get(server.Url("/f.txt"));
    r->Send(&plain);
    ASSERT_TRUE(plain.RunUntil([&] { return r->isDone(); }, 30));
    EXPECT_EQ(r->result(), RequestResult::ConnectionError);
    // Zero requests show that the connection failed during the TLS handshake, before the request
    // was sent.
    EXPECT_EQ(server.RequestCount("/f.txt"), 0);
}

TEST_F(HttpRequestTest, AbortAndDisposeStopTheTransfer) {
    server.WriteFile("slow.bin", Pattern(100000));
    // 100 chunks over 30 s, roughly one every 0.3 s, leave ample time to abort in mid-body.
    server.SetFault("/slow.bin", {.slowBodySeconds = 30, .slowChunkBytes = 1000});
    auto r = WebRequest::Get(server.Url("/slow.bin"));
    r->Send(&engine);
    // Waiting for the first bytes makes the progress strictly greater than 0, while the rest of
    // the body is still to come.
    ASSERT_TRUE(engine.RunUntil([&] { return r->downloadedBytes() > 0; }, 30));
    EXPECT_GT(r->downloadProgress(), 0.0f);
    EXPECT_LT(r->downloadProgress(), 1.0f);
    // No frame runs between the abort and the checks: the request has to be done and its hold
    // released when Abort returns.
    r->Abort();
    EXPECT_TRUE(r->isDone());
    EXPECT_EQ(r->result(), RequestResult::ConnectionError);
    EXPECT_EQ(engine.RealOperationsInFlight(), 0);

    auto d = WebRequest::Get(server.Url("/slow.bin"));
    d->Send(&engine);
    // Here the request is dropped before any frame has run since Send, and its hold must be
    // released all the same.
    d->Dispose();
    EXPECT_TRUE(d->isDone());
    EXPECT_EQ(engine.RealOperationsInFlight(), 0);
}

// A body much larger than the hand-over limit arrives whole and in order
// through a sink, while the transfer pauses between polls.
TEST_F(HttpRequestTest, LargeStreamedBodyArrivesWhole) {
    // More than three times what may be queued, so the body cannot wait in the queue as a whole;
    // the odd remainder makes the last piece a partial one.
    std::string body = Pattern(CurlRequestBackend::kMaxQueuedBytes * 3 + 12345);
    server.WriteFile("big.bin", body);
    auto r = WebRequest::Get(server.Url("/big.bin"));
    auto sink = std::make_shared<CollectSink>();
    r->SetDownloadSink(sink);
    r->Send(&engine);
    ASSERT_TRUE(Finish(r, 60));
    EXPECT_EQ(r->result(), RequestResult::Success) << r->error();
    EXPECT_EQ(sink->length, body.size());
    // A plain comparison keeps a failure from printing both bodies in full.
    EXPECT_TRUE(sink->body == body);
    // With a sink attached, the request keeps no copy of the body.
    EXPECT_TRUE(r->data().empty());
}

TEST_F(HttpRequestTest, SinkRefusalEndsTheRequest) {
    server.WriteFile("f.bin", Pattern(1000));
    // Refuses the first piece of data. The server did nothing wrong, so the result is a
    // DataProcessingError and not a ConnectionError.
    struct Refuse : DownloadSink {
        bool ReceiveData(const uint8_t*, size_t) override { return false; }
    };
    auto r = WebRequest::Get(server.Url("/f.bin"));
    r->SetDownloadSink(std::make_shared<Refuse>());
    r->Send(&engine);
    ASSERT_TRUE(Finish(r));
    EXPECT_EQ(r->result(), RequestResult::DataProcessingError);
}

TEST_F(HttpRequestTest, CoAwaitInATask) {
    server.WriteFile("t.txt", "task body");
    std::string got;
    // Takes its inputs as parameters because a coroutine copies those into its frame, while
    // captures would stay in the lambda object. The string behind `out` must outlive the task.
    auto body = [](std::string url, std::string* out) -> Task {
        auto r = WebRequest::Get(url);
        r->Send();
        co_await r;
        *out = r->text();
    };
    engine.StartTask(body(server.Url("/t.txt"), &got));
    // The request lives inside the task, so the filled string is the only sign of completion; the
    // served body must not be empty.
    ASSERT_TRUE(engine.RunUntil([&] { return !got.empty(); }, 30));
    EXPECT_EQ(got, "task body");
}
