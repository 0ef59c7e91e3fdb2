/*
 * Runs the built vorn-host program as a child process and judges it from outside, by its exit
 * status, its printed text and the event file it writes. The tests expect 0 when the main page is
 * reached, 1 when the time limit passes first and 2 for bad arguments.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace {

struct Result {
    int status;
    std::string output;
};

Result RunHost(const std::string& args) {
    // The trailing 2>&1 folds the error stream into the pipe, so a failed assertion can print
    // both.
    std::string cmd = std::string(VORN_TEST_BINARY_DIR) + "/host/vorn-host " + args + " 2>&1";
    Result r{-1, {}};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int st = ::pclose(p);
    // A host ended by a signal has no exit code; it gives -1, as a failed popen does, which
    // matches none of the expected values.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace

TEST(HostRun, DemoReachesTheMainPageOnTheVirtualClock) {
    vorn::test::TempDir dir;
    Result r = RunHost("run --demo --clock virtual --data " + dir.path() + " --events " + (dir / "events.jsonl"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("reached MainApp_MainPage"), std::string::npos);
    std::ifstream in(dir / "events.jsonl");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string events = ss.str();
    EXPECT_NE(events.find(R"({"name":"unzip_finish","params":{"time_spent":"0"}})"), std::string::npos) << events;
    EXPECT_NE(events.find(R"("name":"resource_loading_finish")"), std::string::npos);
    EXPECT_NE(events.find(R"("name":"home_loading_finish")"), std::string::npos);
}

TEST(HostRun, MaxSecondsPassingFirstIsAFailure) {
    vorn::test::TempDir dir;
    Result r = RunHost("run --demo --clock virtual --max-seconds 1 --data " + dir.path());
    EXPECT_EQ(r.status, 1) << r.output;
}

TEST(HostRun, UsageErrors) {
    EXPECT_EQ(RunHost("run").status, 2);
    EXPECT_EQ(RunHost("run --demo --clock sometimes").status, 2);
    EXPECT_EQ(RunHost("nonsense").status, 2);
}
