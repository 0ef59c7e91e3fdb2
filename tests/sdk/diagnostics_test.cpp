// Diagnostics: crash reports written by a child process that crashes on
// purpose and handed to analytics on the next start; the debug notes; the log hook.
#include "vorn/sdk/diagnostics.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "sdk/sdk_fixture.h"
#include "vorn/core/fs.h"
#include "vorn/launch/app_const.h"
#include "vorn/services/crash_reporter.h"
#include "vorn/ui/text.h"

using namespace vorn;
using namespace vorn::test;

namespace {

// Kept out of line so that it has its own stack frame; the parent test searches the report for
// this function's name. Mode "signal" raises SIGSEGV, other modes throw.
[[gnu::noinline]] void CrashOnPurpose(const std::string& mode) {
    if (mode == "signal") ::raise(SIGSEGV);
    throw std::runtime_error("thrown on purpose");
}

// An exception that leaves a noexcept function calls std::terminate. Without this layer GoogleTest
// would catch the throw, and the child would end as a failed test instead of a crash.
[[gnu::noinline]] void ThrowThroughNoexcept(const std::string& mode) noexcept { CrashOnPurpose(mode); }

// Runs the child; returns its wait status.
int RunChild(const std::string& dataFolder, const std::string& mode) {
    // The child is this same test program, started again with a filter that selects just the Child
    // test.
    std::string self = "/proc/self/exe", filter = "--gtest_filter=CrashReports.Child";
    std::string e1 = "VORN_CRASH_CHILD_DATA=" + dataFolder, e2 = "VORN_CRASH_MODE=" + mode;
    // AddressSanitizer would otherwise handle these signals itself, ahead of the crash reporter
    // under test.
    std::string e3 = "ASAN_OPTIONS=handle_segv=0:handle_abort=0";
    char* argv[] = {self.data(), filter.data(), nullptr};
    // This replaces the whole environment, so the child sees these three variables and nothing
    // inherited.
    char* envp[] = {e1.data(), e2.data(), e3.data(), nullptr};
    // The strings and arrays are built before the fork, which leaves the child with nothing but
    // system calls until execve. If that fails, _exit(127) is a normal exit, and the parent's
    // WIFSIGNALED check reports it.
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execve("/proc/self/exe", argv, envp);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

std::vector<std::string> Reports(const std::string& dataFolder) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a folder that doesn't exist yet gives an empty list instead of an
    // exception.
    for (auto& e : std::filesystem::directory_iterator(dataFolder + "/crash_reports", ec))
        out.push_back(e.path().string());
    return out;
}

// The filter string in RunChild() names this fixture. After a rename the child would match no test
// and exit normally.
struct CrashReports : SdkFixture {};

}  // namespace

TEST_F(CrashReports, Child) {
    const char* folder = std::getenv("VORN_CRASH_CHILD_DATA");
    // In an ordinary run the variable is unset and the test skips, so the crash stays confined to
    // the child.
    if (!folder) GTEST_SKIP() << "runs as the child of the crash report tests";
    Engine e;
    SignalCrashReporter reporter;
    reporter.Install(folder, "9.9.9");
    // Logged after Install(), since the parent expects to find this line in the report.
    Log::Info("about to crash on purpose");
    ThrowThroughNoexcept(std::getenv("VORN_CRASH_MODE"));
}

TEST_F(CrashReports, FatalSignalAndUncaughtExceptionAreReportedAndHandedOverOnTheNextStart) {
    int status = RunChild(data.path(), "signal");
    ASSERT_TRUE(WIFSIGNALED(status));
    // The child still dies of the original signal, so writing the report doesn't swallow it.
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    auto files = Reports(data.path());
    ASSERT_EQ(files.size(), 1u);
    CrashReport r;
    ASSERT_TRUE(SignalCrashReporter::ReadReport(files[0], r));
    EXPECT_EQ(r.cause, "signal 11 (SIGSEGV)");
    EXPECT_EQ(r.version, "9.9.9");
    EXPECT_FALSE(r.shellVersion.empty());
    EXPECT_NE(r.text.find("about to crash on purpose"), std::string::npos);
    EXPECT_NE(r.text.find("CrashOnPurpose"), std::string::npos) << r.text;  // symbolised
    // The closing marker shows that the report was written through to its end.
    EXPECT_NE(r.text.find("\nend\n"), std::string::npos);

    status = RunChild(data.path(), "exception");
    ASSERT_TRUE(WIFSIGNALED(status));
    // An uncaught exception ends in std::terminate, which aborts; the reported cause is still the
    // exception.
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    ASSERT_EQ(Reports(data.path()).size(), 2u);  // one report each, none for the abort that follows

    // The next start hands both to analytics and removes them.
    Start();
    engine->CreateObject("CrashReporter")->AddComponent<CrashReporterStart>();
    ASSERT_TRUE(RunUntil([&] { return events->Count("crash_report") == 2; }, 5));
    std::vector<std::string> causes;
    for (auto& e : events->events)
        if (e.name == "crash_report") causes.push_back(e.params.Get("cause"));
    // Directory order is unspecified, so the reports may arrive in either order.
    std::sort(causes.begin(), causes.end());
    EXPECT_EQ(causes, (std::vector<std::string>{"exception: thrown on purpose", "signal 11 (SIGSEGV)"}));
    // The files may disappear a little after the events arrive, so removal gets its own wait.
    RunUntil([&] { return Reports(data.path()).empty(); }, 1);
    EXPECT_TRUE(Reports(data.path()).empty());
}

TEST_F(CrashReports, NotesShowOneAtATimeOldestFirst) {
    Start();
    EventTipManager* tips = EventTipManager::Instance();
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(EventTipManager::Instance(), tips);
    tips->CreateTip("Event:x (a:1) (b:2)");
    tips->CreateTip("second");
    tips->CreateTip("third");
    Transform* c = tips->container;
    ASSERT_EQ(c->childCount(), 3);
    // Collects the names of the active notes, which are numbered from 1 in order of creation.
    auto shown = [&] {
        std::vector<std::string> names;
        for (int i = 0; i < c->childCount(); ++i)
            if (c->GetChild(i)->gameObject()->activeSelf()) names.push_back(c->GetChild(i)->gameObject()->name());
        return names;
    };
    EXPECT_EQ(shown(), (std::vector<std::string>{"1"}));
    // New notes are placed in front: the oldest of three is child 2 and the newest child 0.
    auto* first = dynamic_cast<RectTransform*>(c->GetChild(2));
    EXPECT_EQ(first->sizeDelta.x, 16.0f * 8);  // longest piece "Event:x "
    // The text breaks before each bracket, giving three lines of 45.
    EXPECT_EQ(first->sizeDelta.y, 45.0f * 3);
    EXPECT_EQ(first->Find("info")->gameObject()->GetComponent<Text>()->text, "Event:x \n(a:1) \n(b:2)");
    auto* third = dynamic_cast<RectTransform*>(c->GetChild(0));
    EXPECT_EQ(third->sizeDelta.x, 16.0f * 5);
    EXPECT_EQ(third->sizeDelta.y, 45.0f);
    // A click dismisses the visible note and uncovers the next oldest.
    tips->ClickTip();
    EXPECT_EQ(shown(), (std::vector<std::string>{"2"}));
    tips->ClickTip();
    tips->ClickTip();
    // The clicked notes are gone from the container once a frame has passed.
    engine->Step();
    EXPECT_EQ(c->childCount(), 0);
}

TEST_F(CrashReports, ExceptionManagerWatchesErrorsOnlyInDebugMode) {
    SDKManager_Vorn* sdk = Start();
    AppConst::SetConfig(R"({"DebugMode": true})");
    sdk->exception.Init();
    Log::Warning("not an error");
    Log::Error("an error");
    // The warning is ignored and the error counted.
    EXPECT_EQ(sdk->exception.errorsSeen(), 1);
}
