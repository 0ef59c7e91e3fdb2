// The demo's sub-app, played through against a real HTTPS server serving the
// demo's server tree: the main page's button downloads the sub-app with its
// progress on the button, hands over to the sub-app's scene, and the sub-app's
// back button returns to the main page; checked by the pictures and the data
// folder.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "screen_picture.h"
#include "support/https_server.h"

using namespace vorn;
using namespace vorn::test;

namespace {

// Blocks until a file named `name` or `other` is moved or written into `folder`
// (screenshots arrive by rename); returns the name that came.
std::string AwaitFileIn(const std::string& folder, const std::string& name, const std::string& other) {
    int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0) return {};
    ::inotify_add_watch(fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    std::string got;
    for (const std::string& n : {name, other})
        if (fs::Exists(folder + "/" + n)) got = n;
    alignas(inotify_event) char buf[4096];
    while (got.empty()) {
        ssize_t len = ::read(fd, buf, sizeof buf);
        if (len <= 0) break;
        for (char* at = buf; at < buf + len;) {
            auto* ev = reinterpret_cast<inotify_event*>(at);
            if (ev->len && (name == ev->name || other == ev->name)) got = ev->name;
            at += sizeof(inotify_event) + ev->len;
        }
    }
    ::close(fd);
    return got;
}

}  // namespace

TEST(DemoSubApp, TheButtonDownloadsTheSubAppShowingProgressAndOpensIt) {
    TempDir dir;
    TestHttpsServer server(std::string(VORN_TEST_BINARY_DIR) + "/demo/server");
    // The archive stops after its first part until the frame 2 s after the tap has been
    // written (game time follows real time while a transfer is in flight), so that frame
    // is taken mid-download whatever the machine's speed.
    const std::string archive = "/android/test/1/balloons.zip";
    server.SetFault(archive, {.holdAfter = 4096});
    const std::string start = dir / "start.png", during = dir / "during.png", after = dir / "after.png",
                      popped = dir / "popped.png", back = dir / "back.png";
    // The button spans x 760..1040, y 1780..1900 (its bar y 1853..1883); in the sub-app the
    // red balloon is at (250, 850) and the back button at (120, 120).
    // The rest of the download, the unpack and the hand-over run on a clock that follows real time:
    // the sub-app's frame is taken well after them, which costs little on the virtual clock.
    std::string script;
    for (const std::string& step : std::vector<std::string>{
             "0.1 screenshot " + start, "0.5 tap 900 1840", "2.5 screenshot " + during, "30 screenshot " + after,
             "30.2 tap 250 850", "30.8 screenshot " + popped, "31 tap 120 120", "32.5 screenshot " + back})
        script += step + "\n";
    ASSERT_TRUE(fs::WriteAtomic(dir / "play.script", script));
    ProgramResult r;
    std::thread run([&] {
        r = Host("run --demo --clock virtual --server " + server.Url("/") + " --ca-file " + TestHttpsServer::CaFile() +
                 " --data " + (dir / "data") + " --script " + (dir / "play.script"));
        fs::WriteAtomic(dir / "host.done", std::string("done"));
    });
    AwaitFileIn(dir.path(), "during.png", "host.done");
    server.Release(archive);
    run.join();
    ASSERT_EQ(r.status, 0) << r.all();
    Picture s = LoadPicture(start), d = LoadPicture(during), a = LoadPicture(after), p = LoadPicture(popped),
            b = LoadPicture(back);
    for (const Picture* pic : {&s, &d, &a, &p, &b}) ASSERT_EQ(pic->img.width, 1080) << r.all();
    KeepForDocs(d, "demo_subapp_download.png", 680, 1680, 400, 240);  // the corner with the button
    KeepForDocs(a, "demo_subapp.png");

    // Before: the orange button. During: the busy colour, the bar's dark track at its right
    // end and the green fill at its left end.
    EXPECT_TRUE(Near(s.At(775, 1795), {242, 115, 38}, 12)) << "no download button";
    EXPECT_TRUE(Near(d.At(775, 1795), {140, 89, 191}, 12)) << "the button does not show the download";
    EXPECT_TRUE(Near(d.At(1012, 1868), {38, 31, 77}, 12)) << "no progress bar (or it is already full)";
    EXPECT_TRUE(Near(d.At(788, 1868), {89, 217, 89}, 12)) << "the progress bar has not moved";

    // The sub-app's first scene: its sky, the red and the blue balloon, the grass where the
    // main page's button was.
    EXPECT_TRUE(Near(a.At(980, 1000), {175, 218, 250}, 16)) << "not the sub-app's sky";
    EXPECT_TRUE(Near(a.At(250, 850), {230, 61, 61}, 16)) << "no red balloon";
    EXPECT_TRUE(Near(a.At(850, 880), {69, 130, 235}, 16)) << "no blue balloon";
    EXPECT_TRUE(Near(a.At(775, 1795), {110, 190, 80}, 16)) << "not the sub-app's grass";

    // A tapped balloon pops: the sky shows where it was, the others stay.
    EXPECT_TRUE(Near(p.At(250, 850), a.At(980, 850), 16)) << "the red balloon did not pop";
    EXPECT_TRUE(Near(p.At(850, 880), {69, 130, 235}, 16));

    // Back on the main page: its background as at the start, the button now green ("Play").
    EXPECT_TRUE(Near(b.At(60, 1000), s.At(60, 1000), 8));
    EXPECT_TRUE(Near(b.At(1020, 600), s.At(1020, 600), 8));
    EXPECT_TRUE(Near(b.At(775, 1795), {77, 179, 77}, 12)) << "the button does not show the installed sub-app";

    // Installed: its list, unpacked bundles and raw files; the archives are gone.
    EXPECT_TRUE(fs::Exists(dir / "data/balloons.txt"));
    EXPECT_TRUE(fs::Exists(dir / "data/balloons/balloons_main.bndl"));
    EXPECT_TRUE(fs::Exists(dir / "data/balloonsraw/hint.txt"));
    EXPECT_FALSE(fs::Exists(dir / "data/balloons.zip"));
    EXPECT_FALSE(fs::Exists(dir / "data/balloonsraw.zip"));
}

TEST(DemoSubApp, AFailedDownloadLeavesTheMainPageWithARetryButton) {
    TempDir dir;
    TestHttpsServer server(std::string(VORN_TEST_BINARY_DIR) + "/demo/server");
    server.SetFault("/android/test/1/balloons.zip", {.status = 404});
    const std::string shot = dir / "failed.png";
    ASSERT_TRUE(fs::WriteAtomic(dir / "play.script", "0.5 tap 900 1840\n3 screenshot " + shot + "\n"));
    ProgramResult r =
        Host("run --demo --clock virtual --server " + server.Url("/") + " --ca-file " + TestHttpsServer::CaFile() +
             " --data " + (dir / "data") + " --script " + (dir / "play.script"));
    ASSERT_EQ(r.status, 0) << r.all();
    Picture p = LoadPicture(shot);
    ASSERT_EQ(p.img.width, 1080);
    EXPECT_TRUE(Near(p.At(775, 1795), {204, 51, 51}, 12)) << "the button does not show the failure";
    EXPECT_NE(r.all().find("did not install: " + server.Url("/android/test/1/balloons.zip") + ": HTTP 404"),
              std::string::npos)
        << r.all();
    EXPECT_FALSE(fs::Exists(dir / "data/balloons.txt"));
}
