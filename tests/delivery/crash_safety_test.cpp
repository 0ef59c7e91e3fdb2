// An update killed at random moments never leaves a half-written list or a
// file that the next update cannot repair, and never touches anything outside
// the data folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>

#include "support/content_fixture.h"

extern char** environ;

using namespace vorn;
using namespace vorn::test;

namespace {

struct Child {
    pid_t pid = -1;
    int err = -1;  // the child's stderr (its log)
};

Child Spawn(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Child c;
    if (posix_spawn(&c.pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    c.err = fds[0];
    return c;
}

// Reads the child's log until `lines` lines have gone by (then kills it) or it ends.
// Returns the exit status, or -9 when it was killed.
int RunAndMaybeKill(Child c, int killAfterLines, int* linesSeen = nullptr) {
    int seen = 0;
    bool killed = false;
    char buf[4096];
    while (true) {
        ssize_t n = ::read(c.err, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] == '\n' && ++seen == killAfterLines && !killed) {
                ::kill(c.pid, SIGKILL);
                killed = true;
            }
    }
    ::close(c.err);
    if (linesSeen) *linesSeen = seen;
    int st = 0;
    ::waitpid(c.pid, &st, 0);
    if (killed && WIFSIGNALED(st)) return -9;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[e.path().string()] = *fs::ReadText(e.path().string());
    return out;
}

}  // namespace

TEST(CrashSafety, UpdateKilledAtRandomMomentsIsAlwaysRepairable) {
    ContentFixture fx;
    vorn::test::TempDir outside;
    outside.Write("precious.txt", "do not touch");
    fx.packaged.Write("config.json", R"({"testLocalUrl": true, "wrapVersion": 1})");
    const auto outsideBefore = Snapshot(outside.path());
    const auto packagedBefore = Snapshot(fx.packaged.path());

    std::mt19937 rng(12345);
    Files files;
    for (int i = 0; i < 300; ++i)
        files["mainapp/f" + std::to_string(i / 30) + "/" + std::to_string(i)] = "v0-" + std::to_string(i);
    fx.PublishPack("mainapp", files);
    std::set<std::string> lists = {ChecksumListOf(files) + "\n"};

    const std::string host = std::string(VORN_TEST_BINARY_DIR) + "/host/vorn-host";
    auto args = [&] {
        return std::vector<std::string>{host,
                                        "update",
                                        "mainapp",
                                        "--data",
                                        fx.data.path(),
                                        "--packaged",
                                        fx.packaged.path(),
                                        "--server",
                                        fx.server.Url("/"),
                                        "--ca-file",
                                        TestHttpsServer::CaFile(),
                                        "--clock",
                                        "virtual",
                                        "-v"};
    };
    // Lines a whole run logs, to spread the kills over all of it.
    int fullRunLines = 0;
    ASSERT_EQ(RunAndMaybeKill(Spawn(args()), -1, &fullRunLines), 0);
    ASSERT_GT(fullRunLines, 300);

    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        // the server gets a new version of a random third of the files
        for (auto& [path, content] : files)
            if (rng() % 3 == 0) content = "v" + std::to_string(round + 1) + "-" + path + std::string(rng() % 5000, 'x');
        fx.PublishPack("mainapp", files);
        lists.insert(ChecksumListOf(files) + "\n");

        int killAt = 1 + static_cast<int>(rng() % static_cast<unsigned>(fullRunLines));
        RunAndMaybeKill(Spawn(args()), killAt);

        // the installed list is always one of the lists the server published, whole
        auto installed = fs::ReadText(fx.data / "mainapp.txt");
        ASSERT_TRUE(installed.has_value());
        EXPECT_TRUE(lists.count(*installed)) << "a list that was never published: " << installed->substr(0, 200);

        // the next update brings every file to the server's state (when every
        // file was already in place it has nothing to do and keeps the list it finds)
        ASSERT_EQ(RunAndMaybeKill(Spawn(args()), -1), 0);
        EXPECT_TRUE(lists.count(*fs::ReadText(fx.data / "mainapp.txt")));
        for (auto& [path, content] : files) ASSERT_EQ(fx.Read(path), content) << path;
    }
    EXPECT_EQ(Snapshot(outside.path()), outsideBefore);
    EXPECT_EQ(Snapshot(fx.packaged.path()), packagedBefore);
}
