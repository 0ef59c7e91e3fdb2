// vorn-pack as a content team meets it: help, usage errors that say what is
// wrong, no empty package by mistake, no half-written bundle folder, and the
// local HTTPS server for trying updates.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "host/run_program.h"
#include "support/temp_dir.h"

using namespace vorn;
using namespace vorn::test;
namespace sfs = std::filesystem;

namespace {

// Keys are paths relative to dir and values are whole file texts, so two snapshots are equal only
// when the same files hold the same contents. Folders without files leave no trace in the map.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (auto& e : sfs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[sfs::relative(e.path(), dir).string()] = *fs::ReadText(e.path().string());
    return out;
}

// A real picture from the demo, since bundling refuses a .png file that does not decode.
const std::string kPicture =
    std::string(VORN_SOURCE_DIR) + "/demo/bundles/mainapp/mainapp_mainpage.bndl/play_button.png";

}  // namespace

TEST(PackCli, HelpAndUsageErrors) {
    struct Case {
        std::string args;
        int status;
        std::vector<std::string> words;
    };
    // None of the paths named here is created, so each refusal has to come from the words of the
    // command line alone. The numeric rows sit outside the accepted ranges: version 0 is just
    // below the first valid one, 4294967296 is 2^32, one more than an unsigned 32-bit number
    // holds, and port 70000 is above 65535.
    const std::vector<Case> cases = {
        {"", 2, {"usage: vorn-pack COMMAND", "publish BUILD_DIR SERVER_ROOT"}},
        {"--help", 0, {"usage: vorn-pack COMMAND", "serve TREE"}},
        {"publish --help", 0, {"usage: vorn-pack publish BUILD_DIR SERVER_ROOT --platform android|ios"}},
        {"frob", 2, {"vorn-pack: unknown command 'frob'"}},
        {"list", 2, {"vorn-pack list: missing arguments: give ROOT", "usage: vorn-pack list ROOT [--out FILE]"}},
        {"list a b", 2, {"unexpected argument 'b'"}},
        {"list a --frob", 2, {"unknown option '--frob'"}},
        {"list a --out", 2, {"option '--out' needs a value"}},
        {"subapp level1 src", 2, {"give ID SRC_DIR OUT_DIR", "usage: vorn-pack subapp"}},
        {"subapp ../x src out", 2, {"'../x' is not a sub-app id"}},
        {"packaged src", 2, {"give SRC_DIR OUT_DIR", "usage: vorn-pack packaged"}},
        {"publish a b --env test --version 1", 2, {"give --platform android|ios"}},
        {"publish a b --platform pc --env test --version 1", 2, {"--platform takes android or ios, not 'pc'"}},
        {"publish a b --platform ios --env staging --version 1", 2, {"--env takes test or production, not 'staging'"}},
        {"publish a b --platform ios --env test", 2, {"give --version N"}},
        {"publish a b --platform ios --env test --version 0", 2, {"--version takes a whole number from 1"}},
        {"publish a b --platform ios --env test --version 4294967296", 2, {"not '4294967296'"}},
        {"sign module.bytes", 2, {"give the private key: --key PEM"}},
        {"serve", 2, {"give the published TREE"}},
        {"serve tree --port 70000", 2, {"--port takes a number from 0 to 65535"}},
        {"bundle src", 2, {"give SRC_DIR OUT_DIR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ProgramResult r = Pack(c.args);
        EXPECT_EQ(r.status, c.status) << r.all();
        // Requested help belongs on standard output and usage errors on standard error. Looking in
        // one stream only makes the test fail when the text goes to the wrong one, as it would if
        // the bare command printed its usage to standard output.
        const std::string& text = c.status == 0 ? r.out : r.err;
        for (const std::string& w : c.words)
            EXPECT_NE(text.find(w), std::string::npos) << "'" << w << "' in:\n" << r.all();
    }
}

TEST(PackCli, NothingEmptyIsMadeByMistake) {
    TempDir dir;
    // Each folder gets one step further than the one before: pictures has no mainapp folder,
    // nomanifest has one without the file mainapp/mainapp, and noconfig has that file but no
    // config.json.
    dir.Write("pictures/button.png", "not used");
    dir.Write("nomanifest/mainapp/a.bndl", "a");
    dir.Write("noconfig/mainapp/mainapp", "manifest");
    struct Case {
        std::string args;
        std::string words;
    };
    // The / binds tighter than +, so each dir / "name" becomes a path before the pieces are
    // joined, and options written inside the literal, as in "out --platform android", simply
    // follow the path.
    for (const Case& c : std::vector<Case>{
             {"packaged " + dir / "pictures" + " " + dir / "out", "is not a build folder: it has no mainapp pack"},
             {"publish " + dir / "pictures" + " " + dir / "out --platform android --env test --version 1",
              "is not a build folder: it has no mainapp pack"},
             {"packaged " + dir / "nomanifest" + " " + dir / "out", "the mainapp pack has no manifest bundle"},
             {"packaged " + dir / "noconfig" + " " + dir / "out", "has no config.json"},
             {"packaged " + dir / "missing" + " " + dir / "out", "no folder"},
         }) {
        SCOPED_TRACE(c.args);
        ProgramResult r = Pack(c.args);
        // Status 1, not 2: the command line is well formed and it is the folder's content that is
        // refused.
        EXPECT_EQ(r.status, 1) << r.all();
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    }
    // The cases all name the same output folder, so one look after the loop covers every one of
    // them.
    EXPECT_FALSE(sfs::exists(dir / "out"));
}

TEST(PackCli, AFailedBundleRunLeavesThePreviousOutputWhole) {
    TempDir dir;
    fs::CreateDirectories(dir / "src/mainapp_mainpage.bndl");
    sfs::copy_file(kPicture, dir / "src/mainapp_mainpage.bndl/button.png");
    dir.Write("src/comm.bndl/readme.txt", "common");
    ASSERT_EQ(Pack("bundle " + dir / "src" + " " + dir / "out/mainapp").status, 0);
    // Taken from out rather than out/mainapp, so a stray file beside the bundle folder would show
    // up in the comparison too.
    auto before = Snapshot(dir / "out");
    ASSERT_EQ(before.size(), 3u);  // two bundles and the manifest

    // One broken picture and one good new bundle: if the failing run published any part of its
    // work, zz_extra.bndl could appear in the output and the snapshots would differ.
    dir.Write("src/mainapp_mainpage.bndl/broken.png", "not a picture");
    dir.Write("src/zz_extra.bndl/readme.txt", "would be new");
    ProgramResult r = Pack("bundle " + dir / "src" + " " + dir / "out/mainapp");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("broken.png: not a PNG or JPEG image"), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(dir / "out"), before);
    // The snapshot sees files only, so an empty folder left beside mainapp needs this separate
    // look at the directory entries.
    for (auto& e : sfs::directory_iterator(dir / "out")) EXPECT_EQ(e.path().filename(), "mainapp");  // no staging left

    // With only the bad picture gone the same command must succeed, which also shows that the
    // failed run left nothing behind that blocks the next one.
    sfs::remove(dir / "src/mainapp_mainpage.bndl/broken.png");
    ASSERT_EQ(Pack("bundle " + dir / "src" + " " + dir / "out/mainapp").status, 0);
    EXPECT_TRUE(sfs::exists(dir / "out/mainapp/zz_extra.bndl"));
}

// The local server serves a published tree to vorn-host with the certificate
// it made, and stops on Ctrl-C.
TEST(PackServe, ServesATreeOverHttpsUntilInterrupted) {
    TempDir dir;
    dir.Write("tree/android/test/1/mainapp.txt", "mainapp/a.bndl|0cc175b9c0f1b6a831c399e269772661\n");
    // Port 0 lets the system pick a free port, so the real one has to be read from the output. The
    // object is declared after dir and therefore destroyed first, which ends the server before its
    // folder goes away.
    BackgroundProgram serve({kPackProgram, "serve", dir / "tree", "--port", "0", "--cert-dir", dir / "certs"});
    std::string seen;
    // Waits for the last line of the start message. The lines read on the way are kept in seen,
    // because they are gone from the pipe and the checks below need them.
    ASSERT_TRUE(serve.ReadUntil("Ctrl-C stops it.", &seen)) << seen;
    size_t at = seen.find(" at https://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << seen;
    std::string url = seen.substr(at + 4, seen.find('\n', at) - at - 4);
    EXPECT_NE(seen.find("CA certificate: " + dir / "certs/ca.pem"), std::string::npos) << seen;
    EXPECT_NE(seen.find("published: android/test/1"), std::string::npos) << seen;

    ProgramResult r =
        Host("fetch " + url + "android/test/1/mainapp.txt " + dir / "got.txt --ca-file " + dir / "certs/ca.pem");
    EXPECT_EQ(r.status, 0) << r.all();
    EXPECT_EQ(fs::ReadText(dir / "got.txt").value_or(""), "mainapp/a.bndl|0cc175b9c0f1b6a831c399e269772661\n");
    // The same request without the CA file must fail, which proves that the success above depended
    // on the certificate given.
    r = Host("fetch " + url + "android/test/1/mainapp.txt " + dir / "got2.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("SSL certificate problem"), std::string::npos) << r.err;
    // a second server on the same port says why it cannot start
    std::string port = url.substr(url.rfind(':') + 1);
    port.pop_back();  // the trailing "/"
    // Pack waits for its program to end, so this returns only because the first server still holds
    // the port and the second gives up.
    r = Pack("serve " + dir / "tree" + " --port " + port + " --cert-dir " + dir / "certs");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot listen on 127.0.0.1:" + port), std::string::npos) << r.err;
    EXPECT_TRUE(serve.ReadUntil("GET /android/test/1/mainapp.txt 200"));
    // Stop gives -1 for a program killed by the signal, so 0 means that the server caught SIGINT
    // and exited by itself.
    EXPECT_EQ(serve.Stop(SIGINT), 0);
    // Rest reads to the end of the pipe and would block while the server runs, so it has to come
    // after Stop.
    EXPECT_NE(serve.Rest().find("stopped"), std::string::npos);

    // the certificate is kept for the next start
    std::string cert = fs::ReadText(dir / "certs/ca.pem").value_or("");
    // Same certificate folder, new port. This server is not stopped here; the destructor kills it.
    BackgroundProgram again({kPackProgram, "serve", dir / "tree", "--port", "0", "--cert-dir", dir / "certs"});
    ASSERT_TRUE(again.ReadUntil("Ctrl-C stops it."));
    EXPECT_EQ(fs::ReadText(dir / "certs/ca.pem").value_or(""), cert);
}
