// The request facility against a server that misbehaves on purpose: redirects
// out of https, stalled and trickling transfers, bodies larger than their limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/https_server.h"
#include "support/temp_dir.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"
#include "vorn/io/web_request.h"

using namespace vorn;

namespace {

class CollectSink : public DownloadSink {
public:
    std::string body;
    bool ReceiveData(const uint8_t* d, size_t n) override {
        body.append(reinterpret_cast<const char*>(d), n);
        return true;
    }
};

struct HostileServerTest : ::testing::Test {
    TestHttpsServer server;
    Engine engine;
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        server.InstallOn(engine);
    }
    // Sends a GET (streamed into `sink` when given) and runs frames until it ends.
    std::shared_ptr<WebRequest> Fetch(const std::string& url, std::shared_ptr<CollectSink> sink = nullptr,
                                      uint64_t maxBody = 0, double maxSeconds = 20) {
        auto r = WebRequest::Get(url);
        if (sink) r->SetDownloadSink(sink);
        r->maxBodyBytes = maxBody;
        r->Send(&engine);
        EXPECT_TRUE(engine.RunUntil([&] { return r->isDone(); }, maxSeconds)) << url << " did not end";
        return r;
    }
};

}  // namespace

TEST_F(HostileServerTest, RedirectsAreFollowedOnlyToHttpsAndAtMostEightTimes) {
    TestHttpsServer plain({}, /*plainHttp=*/true);
    plain.WriteFile("list.txt", "plain text list");
    server.WriteFile("list.txt", "secure list");
    for (int i = 1; i <= 9; ++i)
        server.SetFault("/hop" + std::to_string(i),
                        {.redirectTo = i < 9 ? server.Url("/hop" + std::to_string(i + 1)) : server.Url("/list.txt")});
    struct Case {
        const char* name;
        std::string path;
        HttpFault fault;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"to http (302)", "/a", {.redirectTo = plain.Url("/list.txt")}, false},
        {"to http (301)", "/b", {.redirectTo = plain.Url("/list.txt"), .redirectStatus = 301}, false},
        {"to http (307)", "/c", {.redirectTo = plain.Url("/list.txt"), .redirectStatus = 307}, false},
        {"to https", "/d", {.redirectTo = server.Url("/list.txt")}, true},
        {"eight hops", "/hop2", {}, true},
        {"nine hops", "/hop1", {}, false},
    };
    for (const Case& c : cases)
        for (bool streamed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (streamed ? " streamed" : " buffered"));
            if (!c.fault.redirectTo.empty()) server.SetFault(c.path, c.fault);
            auto sink = streamed ? std::make_shared<CollectSink>() : nullptr;
            auto r = Fetch(server.Url(c.path), sink);
            if (c.ok) {
                EXPECT_EQ(r->result(), RequestResult::Success) << r->error();
                EXPECT_EQ(streamed ? sink->body : r->text(), "secure list");
            } else {
                EXPECT_EQ(r->result(), RequestResult::ConnectionError);
                EXPECT_TRUE(r->text().empty() && (!sink || sink->body.empty()));
            }
        }
    // Nothing ever reached the plain-text server, and the refusal names both addresses.
    EXPECT_EQ(plain.RequestCount("/list.txt"), 0);
    auto r = Fetch(server.Url("/a"));
    EXPECT_NE(r->error().find(server.Url("/a")), std::string::npos) << r->error();
    EXPECT_NE(r->error().find(plain.Url("/list.txt")), std::string::npos) << r->error();
    auto far = Fetch(server.Url("/hop1"));
    EXPECT_NE(far->error().find("redirect"), std::string::npos) << far->error();
}

// A server that stalls or sends a trickle ends in a time-out error once the
// transfer stays below the low-speed limit for the low-speed time (lowered
// here to one second; the default is 1 KB/s for 20 s).
TEST_F(HostileServerTest, StalledAndTricklingTransfersTimeOut) {
    engine.settings().Set("low_speed_limit", 1000);
    engine.settings().Set("low_speed_time", 1);
    server.WriteFile("f.bin", std::string(100000, 'x'));
    struct Case {
        const char* name;
        HttpFault fault;
    };
    const std::vector<Case> cases = {
        {"no headers", {.headerDelaySeconds = 120}},
        {"trickle", {.slowBodySeconds = 120, .slowChunkBytes = 10}},
        {"trickle without length", {.noContentLength = true, .slowBodySeconds = 120, .slowChunkBytes = 10}},
    };
    for (const Case& c : cases)
        for (bool streamed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (streamed ? " streamed" : " buffered"));
            server.SetFault("/f.bin", c.fault);
            auto r = Fetch(server.Url("/f.bin"), streamed ? std::make_shared<CollectSink>() : nullptr, 0, 30);
            EXPECT_EQ(r->result(), RequestResult::ConnectionError);
            EXPECT_NE(r->error().find("timeout"), std::string::npos) << r->error();
        }
}

// Buffered bodies from the network are bounded by "max_file_bytes" (or the
// request's own limit):
// announced or growing beyond it, the request fails at once instead of after
// the slow body has arrived. A streamed body has no default limit.
TEST_F(HostileServerTest, BodiesBeyondTheirLimitFailAtOnce) {
    engine.settings().Set("max_file_bytes", 64 * 1024);
    const std::string body(1 << 20, 'b');
    server.WriteFile("big.bin", body);
    server.WriteFile("small.txt", std::string(2000, 's'));
    test::TempDir local;
    std::string localBig = local.Write("big.bin", body);
    struct Case {
        const char* name;
        std::string url;
        HttpFault fault;
        uint64_t maxBody;
        bool streamed;
        bool ok;
    };
    // The slow bodies take 60 s in all: a request that ends within the 20 s of
    // Fetch was stopped at the limit.
    const std::vector<Case> cases = {
        {"announced", server.Url("/big.bin"), {.slowBodySeconds = 60, .slowChunkBytes = 8192}, 0, false, false},
        {"growing without length",
         server.Url("/big.bin"),
         {.noContentLength = true, .slowBodySeconds = 60, .slowChunkBytes = 8192},
         0,
         false,
         false},
        {"own limit", server.Url("/small.txt"), {}, 1999, false, false},
        {"own limit, growing", server.Url("/small.txt"), {.noContentLength = true}, 1999, false, false},
        {"exactly at the limit", server.Url("/small.txt"), {}, 2000, false, true},
        {"streamed with a limit", server.Url("/big.bin"), {.noContentLength = true}, 100000, true, false},
        {"streamed without one", server.Url("/big.bin"), {}, 0, true, true},
        {"local file with a limit", localBig, {}, 1000, false, false},
        {"local file without one", localBig, {}, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearFaults();
        server.SetFault("/big.bin", c.fault);
        server.SetFault("/small.txt", c.fault);
        auto sink = c.streamed ? std::make_shared<CollectSink>() : nullptr;
        auto r = Fetch(c.url, sink, c.maxBody);
        if (c.ok) {
            EXPECT_EQ(r->result(), RequestResult::Success) << r->error();
        } else {
            EXPECT_EQ(r->result(), RequestResult::DataProcessingError) << r->error();
            EXPECT_NE(r->error().find("limit"), std::string::npos) << r->error();
            EXPECT_LE(r->data().size(), c.maxBody ? c.maxBody : 64 * 1024);
        }
    }
}
