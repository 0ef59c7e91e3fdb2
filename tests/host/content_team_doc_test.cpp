// docs/content-team.md is a walkthrough a new user types command by command:
// this runs its ```sh blocks in order in an empty folder (with the pictures and
// the game team's files it assumes), checks each one succeeds, and that the
// lines of a ```text block that follows a command block are in its output.
// A block that starts "vorn-pack serve" runs in the background until the end.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "host/run_program.h"
#include "support/temp_dir.h"

using namespace vorn;
using namespace vorn::test;
namespace sfs = std::filesystem;

namespace {

struct Block {
    std::string script, expected;  // expected: the following ```text block, if any
    int line = 0;
};

std::vector<Block> ReadBlocks(const std::string& path) {
    std::ifstream in(path);
    std::vector<Block> blocks;
    std::string line, kind, body;
    int n = 0, start = 0;
    bool lastWasSh = false;
    while (std::getline(in, line)) {
        ++n;
        std::string trimmed =
            line.substr(line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
        if (trimmed.rfind("```", 0) == 0) {
            if (kind.empty()) {
                kind = trimmed.substr(3).empty() ? "other" : trimmed.substr(3);
                body.clear();
                start = n;
                continue;
            }
            if (kind == "sh")
                blocks.push_back({body, "", start});
            else if (kind == "text" && lastWasSh)
                blocks.back().expected = body;
            lastWasSh = kind == "sh";
            kind.clear();
            continue;
        }
        if (!kind.empty())
            body += line + "\n";
        else if (!trimmed.empty())
            lastWasSh = false;
    }
    return blocks;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

// A free port below the system's ephemeral range: neither the outgoing
// connections nor the ephemeral listeners of tests running beside this one
// can take it between this check and the server's start.
int FreePort() {
    int low = 32768, high = 60999;
    if (auto range = fs::ReadText("/proc/sys/net/ipv4/ip_local_port_range")) std::istringstream(*range) >> low >> high;
    std::random_device seed;
    std::mt19937 rng(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        int port = 10000 + static_cast<int>(rng() % static_cast<unsigned>(std::max(1, low - 10000)));
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (free) return port;
    }
    return 8443;
}

}  // namespace

TEST(ContentTeamWalkthrough, RunsAsWritten) {
    const std::string src = VORN_SOURCE_DIR, bin = VORN_TEST_BINARY_DIR;
    TempDir work;
    // what the walkthrough assumes the user has
    const std::string pics = src + "/demo/bundles/mainapp/mainapp_mainpage.bndl/";
    fs::CreateDirectories(work / "pictures");
    sfs::copy_file(pics + "mainpage_bg.png", work / "pictures/background.png");
    sfs::copy_file(pics + "play_button.png", work / "pictures/button.png");
    sfs::copy_file(src + "/demo/update/mainappraw/news/banner.png", work / "pictures/background_v2.png");
    fs::CreateDirectories(work / "game/bytes");
    sfs::copy(bin + "/demo/src/bytes", work / "game/bytes", sfs::copy_options::recursive);
    sfs::copy_file(bin + "/demo/keys/module_public.pem", work / "game/module_public.pem");

    const std::string port = std::to_string(FreePort());
    const std::string env = "env -u XDG_CONFIG_HOME HOME=" + work.path() + " VORN=" + src + " PATH=" + bin +
                            "/host:" + bin + "/tools:/usr/bin:/bin ";
    std::vector<Block> blocks = ReadBlocks(src + "/docs/content-team.md");
    ASSERT_GE(blocks.size(), 8u);
    std::vector<std::unique_ptr<BackgroundProgram>> servers;
    for (Block& b : blocks) {
        ReplaceAll(b.script, "8443", port);
        ReplaceAll(b.expected, "8443", port);
        SCOPED_TRACE("docs/content-team.md:" + std::to_string(b.line) + "\n" + b.script);
        if (b.script.rfind("vorn-pack serve", 0) == 0) {
            std::string command = b.script.substr(0, b.script.find('\n'));
            servers.push_back(std::make_unique<BackgroundProgram>(
                std::vector<std::string>{"/bin/sh", "-c", "exec " + env + command}, work.path()));
            std::string seen;
            ASSERT_TRUE(servers.back()->ReadUntil("Ctrl-C stops it.", &seen)) << seen;
            continue;
        }
        std::string file = work.Write(".block.sh", "set -euo pipefail\n" + b.script);
        ProgramResult r = RunProgram("cd " + work.path() + " && " + env + "bash " + file);
        ASSERT_EQ(r.status, 0) << r.all();
        std::istringstream want(b.expected);
        for (std::string line; std::getline(want, line);) {
            if (!line.empty()) {
                EXPECT_NE(r.all().find(line), std::string::npos) << "'" << line << "' in:\n" << r.all();
            }
        }
    }
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0]->Stop(SIGINT), 0);
}

// Every CTest label of the build is named in the README (people pick tests by
// label). The labels are read from the test lists CTest reads in the build tree.
TEST(Readme, NamesEveryTestLabel) {
    std::set<std::string> labels;
    for (auto& e : sfs::directory_iterator(std::string(VORN_TEST_BINARY_DIR) + "/tests")) {
        std::string name = e.path().filename().string();
        if (name.size() < 12 || name.compare(name.size() - 12, 12, "_tests.cmake") != 0) continue;
        std::string text = fs::ReadText(e.path().string()).value_or("");
        for (size_t p = text.find("LABELS "); p != std::string::npos; p = text.find("LABELS ", p + 7)) {
            size_t end = text.find_first_of(" )\n", p + 7);
            labels.insert(text.substr(p + 7, end - p - 7));
        }
    }
    EXPECT_GE(labels.size(), 8u);
    std::string readme = fs::ReadText(std::string(VORN_SOURCE_DIR) + "/README.md").value_or("");
    for (const std::string& label : labels) EXPECT_NE(readme.find("`" + label + "`"), std::string::npos) << label;
}
