// The main pack update against nginx, the kind of static HTTP/2 server content
// is published on: the probe, the list and every file go over one multiplexed
// TLS connection. Skipped when nginx is not installed.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "support/content_fixture.h"
#include "support/nginx_server.h"

using namespace vorn;
using namespace vorn::test;

namespace {

struct Request {
    std::string protocol, connection, uri;
};

std::vector<Request> Requests(const TestNginxServer& nginx) {
    std::vector<Request> out;
    for (const std::string& line : nginx.AccessLog()) {
        std::istringstream in(line);
        Request r;
        in >> r.protocol >> r.connection >> r.uri;
        out.push_back(r);
    }
    return out;
}

// 60 installed files; the server has 40 of them changed and one more.
void PublishChangedPack(ContentFixture& fx) {
    Files old, next;
    for (int i = 0; i < 60; ++i) {
        std::string path = "mainapp/f" + std::to_string(i) + ".bin";
        old[path] = "old " + std::to_string(i);
        // a third unchanged, the rest changed, a few of them larger than one HTTP/2 frame
        next[path] = i % 3 == 0 ? old[path] : "new " + std::to_string(i) + std::string(i % 7 == 0 ? 40000 : i, 'x');
    }
    next["mainapp/added.bin"] = "added";
    fx.PublishPack("mainapp", next);
    fx.Install("mainapp", old);
}

void RunUpdate(ContentFixture& fx, const std::string& url) {
    fx.serverUrl = url;
    auto* dl = fx.Start();
    Reports r;
    r.Attach(dl);
    dl->UpdateGame("mainapp", -1);
    ASSERT_TRUE(fx.RunUntil([&] { return r.ended; }));
    fx.engine->RunFrames(2);
    EXPECT_EQ(r.log, (std::vector<std::string>{"complete:mainapp"})) << dl->failureReason();
}

TEST(Http2Delivery, OverHttp11TheProbeConnectionCarriesTheListAndFilesUseParallelConnections) {
    ContentFixture fx;
    TestNginxServer nginx(fx.server.root(), /*http2=*/false);
    if (!nginx.available()) GTEST_SKIP() << nginx.why();
    PublishChangedPack(fx);
    RunUpdate(fx, nginx.Url("/"));
    std::vector<Request> log = Requests(nginx);
    ASSERT_EQ(log.size(), 43u);  // the probe, the list, 41 files
    std::set<std::string> connections;
    for (const Request& r : log) {
        EXPECT_EQ(r.protocol, "HTTP/1.1");
        connections.insert(r.connection);
    }
    EXPECT_EQ(log[0].connection, log[1].connection) << "the list did not reuse the probe's connection";
    EXPECT_GT(connections.size(), 1u);   // files in parallel
    EXPECT_LE(connections.size(), 10u);  // no more than the queue runs at once
}

TEST(Http2Delivery, UpdateRunsOverOneMultiplexedConnection) {
    ContentFixture fx;
    TestNginxServer nginx(fx.server.root());
    if (!nginx.available()) GTEST_SKIP() << nginx.why();
    PublishChangedPack(fx);
    RunUpdate(fx, nginx.Url("/"));
    for (int i = 0; i < 60; ++i) {
        std::string path = "mainapp/f" + std::to_string(i) + ".bin";
        EXPECT_EQ(fx.Read(path).substr(0, 3), i % 3 == 0 ? "old" : "new") << path;
    }
    EXPECT_EQ(fx.Read("mainapp/added.bin"), "added");

    std::vector<Request> log = Requests(nginx);
    EXPECT_EQ(log.size(), 43u);  // the probe, the list, 41 files
    std::set<std::string> protocols, connections;
    for (const Request& r : log) {
        protocols.insert(r.protocol);
        connections.insert(r.connection);
    }
    EXPECT_EQ(protocols, (std::set<std::string>{"HTTP/2.0"}));
    EXPECT_EQ(connections.size(), 1u);
}

}  // namespace
