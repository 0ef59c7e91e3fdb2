// vorn-host as a user meets it: help, usage errors that name the word, paths
// checked before any work, and every failure's cause on one line.
#include <gtest/gtest.h>
#include <pty.h>

#include <filesystem>

#include "host/run_program.h"
#include "support/content_fixture.h"

using namespace vorn;
using namespace vorn::test;

namespace {

// One run of vorn-host with what it must give back. In these tests status 0 is success or
// requested help, 1 is work that failed, and 2 is a command line refused.
struct Case {
    std::string args;
    int status;
    std::vector<std::string> words;  // each must appear in the output
    // Help that was asked for is expected on stdout. A bare command also prints the usage text,
    // but as an error, so its case keeps the default and is checked on stderr.
    bool onStdout = false;           // the words are looked for on stdout only
};

// Runs the cases in order, each as its own process. The checks are EXPECTs, so a wrong case does
// not stop the later ones, and the trace names the arguments of the one that failed. Files a case
// leaves on disk are there for the next.
void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ProgramResult r = Host(c.args);
        EXPECT_EQ(r.status, c.status) << r.all();
        const std::string& text = c.onStdout ? r.out : r.err;
        for (const std::string& w : c.words)
            EXPECT_NE(text.find(w), std::string::npos) << "'" << w << "' in:\n" << r.all();
    }
}

// Counts the places where the fragment starts. The search moves on by one character, so
// overlapping matches count too: "aa" is found twice in "aaa".
int Count(const std::string& text, const std::string& fragment) {
    int n = 0;
    for (size_t p = text.find(fragment); p != std::string::npos; p = text.find(fragment, p + 1)) ++n;
    return n;
}

}  // namespace

TEST(HostCli, HelpAndUsageErrors) {
    TempDir dir;
    // In the path cases / binds tighter than +, so "run --packaged " + dir / "nonexistent" joins
    // the folder and the name first and then appends the result to the option.
    Check({
        {"", 2, {"usage: vorn-host COMMAND", "update APP"}},
        {"--help", 0, {"usage: vorn-host COMMAND", "common options:", "--ca-file PEM", "-v, --verbose"}, true},
        {"-h", 0, {"commands:"}, true},
        {"update --help", 0, {"usage: vorn-host update APP [--version N]", "--version N"}, true},
        {"kv -h", 0, {"usage: vorn-host kv"}, true},
        {"help subapp", 0, {"usage: vorn-host subapp ID"}, true},
        {"frob", 2, {"vorn-host: unknown command 'frob'"}},
        {"update mainapp --frob", 2, {"vorn-host update: unknown option '--frob'", "usage: vorn-host update APP"}},
        {"update mainapp -x", 2, {"unknown option '-x'"}},
        {"update", 2, {"vorn-host update: which pack?", "usage: vorn-host update"}},
        {"update mainapp --version x", 2, {"--version takes a positive whole number, not 'x'"}},
        {"subapp level1 --max-seconds -3", 2, {"--max-seconds takes a positive number"}},
        {"run --demo --clock sometimes", 2, {"--clock takes real or virtual, not 'sometimes'"}},
        {"run", 2, {"give --packaged DIR or --demo"}},
        {"precache level1", 2, {"'level1' is not ID:VERSION"}},
        {"kv frob t k", 2, {"unknown operation 'frob'"}},
        {"fetch https://127.0.0.1:9/x", 2, {"give the URL and the OUT file"}},
        // paths are checked before any work starts
        {"run --packaged " + dir / "nonexistent", 2, {"--packaged '" + dir / "nonexistent" + "': no such folder"}},
        {"update mainapp --settings " + dir / "none.json", 2, {"--settings '" + dir / "none.json" + "': no such file"}},
        {"update mainapp --ca-file " + dir / "ca.pem", 2, {"--ca-file '" + dir / "ca.pem" + "': no such file"}},
        {"kv get t k --data " + dir / "a/b", 2, {"the parent folder '" + dir / "a" + "' does not exist"}},
        {"kv get t k --log " + dir / "x/log.txt", 2, {"--log '" + dir / "x/log.txt" + "'"}},
    });
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));  // kv --data made no parent folders
}

// FFmpeg and SDL2 are loaded at the first video or window: a start of either program maps
// none of their libraries.
TEST(HostCli, TheProgramsStartWithoutTheMediaLibraries) {
    for (const std::string& program : {kHostProgram, kPackProgram}) {
        SCOPED_TRACE(program);
        // ldd lists the libraries the loader maps at start, including those pulled in by other
        // libraries. One opened later with dlopen is not listed, so linking a program directly
        // against a media library fails this test.
        ProgramResult r = RunProgram("ldd " + program);
        ASSERT_EQ(r.status, 0) << r.all();
        // The names carry no .so suffix or version, so whichever version gets linked is matched.
        for (const char* lib : {"libavformat", "libavcodec", "libavutil", "libswscale", "libswresample", "libSDL2"})
            EXPECT_EQ(r.out.find(lib), std::string::npos) << lib << " in:\n" << r.out;
    }
}

TEST(HostCli, SettingsThatAreNotJsonNameTheLineAndColumn) {
    TempDir dir;
    // The comma before the closing bracket is the syntax error, and it stands on the second line.
    dir.Write("settings.json", "{\n  \"servers\": [\"https://127.0.0.1:9/\",]\n}\n");
    dir.Write("packaged/shell_settings.json", "{\"ca_file\": 3,\n\"proxy\" \"x\"}");
    Check({
        {"kv set t k v --settings " + dir / "settings.json",
         1,
         {"vorn-host: " + dir / "settings.json" + ": parse error at line 2, column"}},
        {"kv set t k v --packaged " + dir / "packaged",
         1,
         {dir / "packaged/shell_settings.json" + ": parse error at line 2, column"}},
    });
    // a packaged folder without config.json is worth a warning, not a failure
    dir.Write("bare/shell_settings.json", "{}");
    Check({{"kv set t k v --packaged " + dir / "bare", 0, {"has no config.json"}}});
}

// Failures of update, subapp and precache print the first cause (URL and the
// client's error or status, or the path) once, on one line.
struct HostFailures : ::testing::Test, ContentFixture {
    // The bare-folder case above shows that a packaged folder without config.json draws a warning
    // on stderr, so the fixture's config goes in before each test.
    void SetUp() override { packaged.Write("config.json", config); }
    // Options shared by the failure runs, with a leading space so that they can be appended to a
    // command. With trust false the test server's CA file is left out, and its certificate is then
    // expected to fail verification. Runs within one test share the data folder, so a later run
    // meets what an earlier one left there.
    std::string Common(const std::string& server, bool trust = true) const {
        return " --clock virtual --packaged " + packaged.path() + " --data " + data.path() + " --server " + server +
               (trust ? " --ca-file " + TestHttpsServer::CaFile() : std::string());
    }
};

TEST_F(HostFailures, EachFailureSaysWhyOnce) {
    const std::string url = server.Url("/");
    PublishSubApp("level1", {{"a.bndl", "bundle"}}, {{"v.ogg", "voice"}});
    server.WriteFile(Root() + "level1.zip.txt", "0123456789abcdef0123456789abcdef|6");  // a meta of another archive
    PublishSubApp("level2", {{"b.bndl", "bundle"}}, {});
    server.SetFault("/" + Root() + "level2.zip", {.status = 503});
    // mainapp is never published in this test, so the same command fails in three ways: no
    // connection on port 9, an untrusted certificate, then a plain 404 once the server is reached
    // and trusted. The first two must also print their own hint in parentheses.
    Check({
        {"update mainapp" + Common("https://127.0.0.1:9/"),
         1,
         {"vorn-host: update of mainapp failed: https://127.0.0.1:9/android/test/1/mainapp.txt: ",
          "(is the server running?)"}},
        {"update mainapp" + Common(url, false),
         1,
         {"update of mainapp failed: " + url + "android/test/1/mainapp.txt: SSL certificate problem",
          "(is --ca-file right?)"}},
        {"update mainapp" + Common(url),
         1,
         {"update of mainapp failed: " + url + "android/test/1/mainapp.txt: HTTP 404"}},
        {"subapp level1" + Common(url),
         1,
         {"download of level1 failed: " + url + "android/test/1/level1.zip: the archive does not match its meta text"}},
        {"subapp level2" + Common(url),
         1,
         {"download of level2 failed: " + url + "android/test/1/level2.zip: HTTP 503"}},
        {"precache level2:1" + Common(url), 1, {"pre-caching of level2 failed: ", "level2.zip: HTTP 503"}},
    });
    // Check only proves that a text is present, so a cause printed twice would pass it. This run
    // counts the message instead.
    ProgramResult r = Host("subapp level1" + Common(url));
    EXPECT_EQ(Count(r.err, "download of level1 failed"), 1) << r.err;
}

TEST_F(HostFailures, AFileOfTheUpdateThatFailsNamesItsUrl) {
    Files files = {{"mainapp/a.bndl", "a"}, {"mainapp/b.bndl", "b"}};
    PublishPack("mainapp", files);
    server.SetFault("/" + Root() + "mainapp/b.bndl", {.status = 404});
    ProgramResult r = Host("update mainapp" + Common(server.Url("/")));
    EXPECT_EQ(r.status, 1) << r.all();
    // The expected text stops at the question mark because the file is requested with a query,
    // whose value is not pinned. The status comes after that query and is looked for separately.
    EXPECT_NE(r.err.find("update of mainapp failed: " + server.Url("/") + "android/test/1/mainapp/b.bndl?"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(": HTTP 404"), std::string::npos) << r.err;
    server.ClearFaults();
    // Uses the same data folder as the failed run. Had the failure been recorded as a finished
    // update, this run would say "no update" instead of "updated mainapp".
    r = Host("update mainapp" + Common(server.Url("/")));
    EXPECT_EQ(r.status, 0) << r.all();
    EXPECT_EQ(r.out, "updated mainapp\n");
    // The third run finds nothing new. Comparing the whole output shows that -q still prints the
    // result line and nothing besides it.
    EXPECT_EQ(Host("update mainapp -q" + Common(server.Url("/"))).all(), "no update\n");
}

// A server that accepts the connection and does not answer gets a line after 3 s.
TEST_F(HostFailures, ALongSilenceIsReported) {
    PublishPack("mainapp", {{"mainapp/a.bndl", "a"}});
    const std::string list = "/" + Root() + "mainapp.txt";
    // The hold must be in place before the program starts, and is released only after the waiting
    // line has been read. An earlier answer would leave no silence to report.
    server.Hold(list);
    std::vector<std::string> args = {kHostProgram,
                                     "update",
                                     "mainapp",
                                     "--clock",
                                     "virtual",
                                     "--packaged",
                                     packaged.path(),
                                     "--data",
                                     data.path(),
                                     "--server",
                                     server.Url("/"),
                                     "--ca-file",
                                     TestHttpsServer::CaFile()};
    BackgroundProgram host(args);
    std::string seen;
    ASSERT_TRUE(host.ReadUntil("vorn-host: waiting for " + server.Url("/") + "android/test/1/mainapp.txt", &seen))
        << seen;
    server.Release(list);
    EXPECT_TRUE(host.ReadUntil("updated mainapp", &seen)) << seen;
}

TEST(HostRunGameCode, TheRunFailsWhenTheGameCodeDidNotLoad) {
    // the demo's packaged folder without its game code
    TempDir packaged, data;
    std::filesystem::copy(std::string(VORN_TEST_BINARY_DIR) + "/demo/packaged", packaged.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(packaged / "bytes.zip");
    ProgramResult r = Host("run --clock virtual --packaged " + packaged.path() + " --data " + data.path());
    EXPECT_EQ(r.status, 1) << r.all();
    // Reaching the main page and succeeding are separate: stdout reports the page while stderr and
    // the exit status report the missing game code.
    EXPECT_NE(r.out.find("reached MainApp_MainPage"), std::string::npos) << r.all();
    EXPECT_NE(r.err.find("vorn-host: main page reached without the game code: cannot read "), std::string::npos)
        << r.err;

    // the demo module, changed after signing, is refused: the launch goes on, the run fails
    TempDir demo;
    // This good run also fills the data folder; the steps below read and alter the files it left
    // under bytes.
    ASSERT_EQ(Host("run --demo --clock virtual --data " + demo.path()).status, 0);
    // an ABI description of another shell: the module loads, the run still fails and says which
    std::string abi = demo / "bytes/Vorn.Core.bytes";
    std::string good = *fs::ReadText(abi);
    ASSERT_TRUE(fs::WriteAtomic(abi, std::string(R"({"module": "Vorn.Core", "sizeof_Transform": 1})")));
    r = Host("run --demo --clock virtual --offline --data " + demo.path());
    EXPECT_EQ(r.status, 1) << r.all();
    EXPECT_NE(r.err.find("main page reached with game code built against another shell: Vorn.Core.bytes: built against "
                         "another form of the module (result 3)"),
              std::string::npos)
        << r.err;
    // The good description goes back first, so that the changed module is the only thing wrong in
    // the next run.
    ASSERT_TRUE(fs::WriteAtomic(abi, good));
    std::string module = demo / "bytes/GameLogic.dll.bytes";
    auto bytes = *fs::ReadBytes(module);
    // XOR with a nonzero value changes the byte whatever it was, 0x00 to 0x5a for example, and
    // keeps the file's length, so only the content differs from what was signed.
    bytes[bytes.size() / 2] ^= 0x5a;
    ASSERT_TRUE(fs::WriteAtomic(module, bytes.data(), bytes.size()));
    r = Host("run --demo --clock virtual --data " + demo.path());
    EXPECT_EQ(r.status, 1) << r.all();
    EXPECT_NE(r.err.find(
                  "main page reached without the game code: GameLogic.dll.bytes: the module signature does not verify"),
              std::string::npos)
        << r.err;
}

TEST(HostOutput, DurationsAndQuietRuns) {
    TempDir data;
    ProgramResult r = Host("run --demo --clock virtual --offline --max-seconds 1.25 --data " + data.path());
    EXPECT_EQ(r.status, 1);
    // Pins a half rounded up, 1.25 to 1.3. A plain printf with %.1f would give 1.2, since 1.25 is
    // exact in binary and the tie goes to the even digit.
    EXPECT_NE(r.err.find("not reached within 1.3 s of game time"), std::string::npos) << r.err;
    // Runs on the folder the timed-out launch left behind, so a launch cut short must not keep the
    // next one from finishing.
    r = Host("run --demo --clock virtual --offline -q --data " + data.path());
    EXPECT_EQ(r.status, 0) << r.all();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("\r"), std::string::npos);  // no bar drawn on a pipe
}

// On a terminal the bar is redrawn in place; every log line starts on a line
// of its own (the bar is lifted first) and the bar's last drawing ends its line.
TEST(HostOutput, LogLinesNeverLandInsideTheBar) {
    TempDir data;
    int master = -1;
    // forkpty gives the child a new terminal as stdin, stdout and stderr. Through a pipe no bar
    // would be drawn and there would be nothing to check.
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string d = data.path();
        ::execl(kHostProgram.c_str(), kHostProgram.c_str(), "run", "--demo", "--clock", "virtual", "-v", "--data",
                d.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string out;
    char buf[4096];
    // Reads until the child has closed its terminal, which Linux reports on the master side as a
    // read error rather than an end of file. This has to come before waitpid: a child blocked on a
    // full terminal buffer would never exit.
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(master);
    int st = 0;
    ::waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << out;
    // Without a bar in the output the loop below would pass and prove nothing.
    ASSERT_NE(out.find("\rlaunch ["), std::string::npos) << out;
    int lines = 0;
    for (size_t p = out.find("[info]"); p != std::string::npos; p = out.find("[info]", p + 1), ++lines) {
        // A log line may start the output, follow a newline, or follow the four characters that
        // return to column one and erase the line, which is how the bar is lifted.
        bool lineStart = p == 0 || out[p - 1] == '\n' || out.compare(p - 4, 4, "\r\033[K") == 0;
        EXPECT_TRUE(lineStart) << out.substr(p > 60 ? p - 60 : 0, 120);
    }
    EXPECT_GT(lines, 10);
    // The terminal turns the program's newline into \r\n, so this matches a finished bar whose
    // line was ended.
    EXPECT_NE(out.find("100%\r\n"), std::string::npos) << out.substr(out.size() > 300 ? out.size() - 300 : 0);
}
