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

TEST(Http2Delivery, UpdateRunsOverOneMultiplexedConnection) {
    ContentFixture fx;
    TestNginxServer nginx(fx.server.root());
    if (!nginx.available()) GTEST_SKIP() << nginx.why();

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

    fx.serverUrl = nginx.Url("/");
    auto* dl = fx.Start();
    Reports r;
    r.Attach(dl);
    dl->UpdateGame("mainapp", -1);
    ASSERT_TRUE(fx.RunUntil([&] { return r.ended; }));
    fx.engine->RunFrames(2);

    EXPECT_EQ(r.log, (std::vector<std::string>{"complete:mainapp"})) << dl->failureReason();
    for (auto& [p, c] : next) EXPECT_EQ(fx.Read(p), c) << p;
    EXPECT_EQ(fx.Read("mainapp.txt"), ChecksumListOf(next) + "\n");

    // "PROTOCOL CONNECTION URI" per request: the probe and the list, then the 41 changed files
    std::vector<std::string> log = nginx.AccessLog();
    std::set<std::string> protocols, connections;
    size_t files = 0;
    for (const std::string& line : log) {
        std::istringstream in(line);
        std::string protocol, connection, uri;
        in >> protocol >> connection >> uri;
        protocols.insert(protocol);
        connections.insert(connection);
        if (uri.find("/mainapp/") != std::string::npos) ++files;
    }
    EXPECT_EQ(files, 41u);
    EXPECT_EQ(log.size(), files + 2);
    EXPECT_EQ(protocols, (std::set<std::string>{"HTTP/2.0"}));
    EXPECT_EQ(connections.size(), 1u) << "connections: " << connections.size();
}

}  // namespace
