/*
 * Checks the asset bundle manager against real bundle files written to temporary folders. A test
 * normally writes its packs, calls Start to build an engine over those folders, requests bundles
 * through Load and then steps frames, comparing the recorded callbacks, the manager's counters and
 * its log. Frame counts matter: a dependency is loaded inside the request, the bundle that needs
 * it a frame later, and several tests rely on that gap to catch a load halfway.
 */
#include <gtest/gtest.h>

#include "support/bundle_fixture.h"
#include "support/temp_dir.h"
#include "vorn/assets/asset_bundle_manager_vorn.h"
#include "vorn/core/log.h"
#include "vorn/gfx/sprite.h"
#include "vorn/gfx/text_asset.h"
#include "vorn/gfx/texture.h"

using namespace vorn;
using vorn::test::PackWriter;
using vorn::test::TempDir;

namespace {

// The folders are declared before the engine, so they are destroyed after it and the files outlast
// the manager's use of them.
struct BundleManagerTest : ::testing::Test {
    TempDir packaged, data;
    std::unique_ptr<Engine> engine;
    AssetBundleManager_Vorn* mgr = nullptr;
    // Callback results in the order they arrived, which is what many of the tests compare.
    std::vector<std::string> calls;

    void SetUp() override { Log::SetConsoleEnabled(false); }
    // Kept apart from SetUp so that a test can write its files first. The paths are set before the
    // manager is fetched, and mgr must be fetched again for every new engine.
    void Start() {
        engine = std::make_unique<Engine>();
        engine->app().streamingAssetsPath = packaged.path();
        engine->app().persistentDataPath = data.path();
        engine->app().temporaryCachePath = data.path();
        mgr = AssetBundleManager_Vorn::Instance();
    }
    // Records "tag:name" on success and "tag:fail" on failure, so one list shows who was called,
    // with what and in which order. The tag is copied into the callbacks because they may run
    // after this call has returned.
    void Load(const std::string& url, const std::string& tag) {
        mgr->LoadAsset(
            url, [this, tag](AssetBundle* b) { calls.push_back(tag + ":" + (b ? b->name : "null")); },
            [this, tag](const std::string&) { calls.push_back(tag + ":fail"); });
    }
};

// The manifest is named after the folder that directly holds the bundle: "a/b/c.bndl" drops its
// last part and repeats "b", giving "a/b/b". A doubled slash counts as one. With no folder, or
// with a leading slash, the root manifest "StreamingAssets" is used.
TEST(BundleManagerUrls, ManifestUrlDerivation) {
    struct Case {
        const char* bundle;
        const char* manifest;
    } cases[] = {{"mainapp/comm.bndl", "mainapp/mainapp"},
                 {"level3/mainapp_level3_sound.bndl", "level3/level3"},
                 {"a/b/c.bndl", "a/b/b"},
                 {"a//b/c.bndl", "a/b/b"},
                 {"comm.bndl", "StreamingAssets"},
                 {"/x/y.bndl", "StreamingAssets"}};
    for (auto& c : cases)
        EXPECT_EQ(AssetBundleManager_Vorn::GetManifestUrlByBundleUrl(c.bundle), c.manifest) << c.bundle;
}

TEST_F(BundleManagerTest, UpperAndLowerCaseShareOneEntryAndThePersistentCopyWins) {
    PackWriter p{packaged.path(), "mainapp", {}};
    p.Bundle("page.bndl");
    p.Manifest();
    // The same path exists in both folders with different contents, so the text read below tells
    // which copy was opened.
    AssetBundleWriter newer;
    newer.AddText("page.bndl", "persistent");
    PackWriter(PackWriter{data.path(), "mainapp", {}}).Bundle("page.bndl", {}, newer);
    Start();
    // Requested in mixed case; the callback must report the lower-case name, and the lower-case
    // lookups below must find the same entry.
    Load("MainApp/Page.BNDL", "a");
    engine->RunFrames(2);
    ASSERT_EQ(calls, (std::vector<std::string>{"a:mainapp/page.bndl"}));
    AssetBundle* b = mgr->GetAssetBundle("mainapp/page.bndl");
    // ASSERT rather than EXPECT, because the next check dereferences the pointer.
    ASSERT_TRUE(b);
    EXPECT_EQ(b->LoadAsset<TextAsset>("page.bndl")->text(), "persistent");
    Load("mainapp/page.bndl", "b");  // cached: at once
    EXPECT_EQ(calls.back(), "b:mainapp/page.bndl");
    EXPECT_EQ(mgr->LoadedCount(), 1u);
}

TEST_F(BundleManagerTest, MainCommonBundleFirstThenReusedByAnotherPack) {
    PackWriter main{packaged.path(), "mainapp", {}};
    main.Bundle("comm.bndl");
    main.Bundle("page.bndl", {"comm.bndl"});
    main.Manifest();
    // This pack has its own comm and extra files on disk, so when they stay unloaded below it is
    // by the manager's choice and not because they are absent.
    PackWriter level{packaged.path(), "level3", {}};
    level.Bundle("comm.bndl");
    level.Bundle("extra.bndl");
    level.Bundle("sound.bndl", {"comm.bndl", "extra.bndl"});
    level.Manifest();
    Start();
    LogCapture logs;
    Load("mainapp/page.bndl", "page");
    EXPECT_TRUE(mgr->GetAssetBundle("mainapp/comm.bndl"));  // loaded inside the call
    EXPECT_FALSE(mgr->GetAssetBundle("mainapp/page.bndl"));
    EXPECT_TRUE(calls.empty());
    // The dependency was in place when the call returned, but its dependent and the callback wait
    // for this frame.
    engine->Step();  // one frame later
    EXPECT_EQ(calls, (std::vector<std::string>{"page:mainapp/page.bndl"}));

    Load("level3/sound.bndl", "sound");
    engine->Step();
    EXPECT_EQ(calls.back(), "sound:level3/sound.bndl");
    EXPECT_FALSE(mgr->GetAssetBundle("level3/comm.bndl"));
    EXPECT_FALSE(mgr->GetAssetBundle("level3/extra.bndl"));  // once a common bundle is in, no missing dependency loads
    // The dependency list still names both bundles, although neither was loaded.
    EXPECT_EQ(mgr->GetDependBundles("level3/sound.bndl"),
              (std::vector<std::string>{"level3/comm.bndl", "level3/extra.bndl"}));
    // The log line for the dependency is written even though its load is skipped.
    EXPECT_TRUE(logs.Contains("AssetBundleManager>>> 加载依赖:level3/extra.bndl"));
}

// Every b bundle has a d bundle of its own, which keeps its request pending until the next frame.
// Without that gap the first five could be finished before the sixth is made, and the gate would
// not be tested.
TEST_F(BundleManagerTest, SixRequestsAgainstTheGateOfFive) {
    PackWriter p{packaged.path(), "p", {}};
    for (int i = 0; i < 6; ++i) {
        p.Bundle("d" + std::to_string(i) + ".bndl");
        p.Bundle("b" + std::to_string(i) + ".bndl", {"d" + std::to_string(i) + ".bndl"});
    }
    p.Manifest();
    Start();
    for (int i = 0; i < 6; ++i) Load("p/b" + std::to_string(i) + ".bndl", std::to_string(i));
    EXPECT_EQ(mgr->m_CurrentCount_Vorn, 5);
    EXPECT_EQ(mgr->m_LoadingAssets_Vorn().size(), 5u);  // the sixth waits without a record
    engine->Step();  // the five finish; then the sixth passes the gate and loads its dependency
    EXPECT_EQ(calls.size(), 5u);
    ASSERT_EQ(mgr->m_LoadingAssets_Vorn().size(), 1u);
    EXPECT_EQ(mgr->m_LoadingAssets_Vorn()[0]._name, "p/b5.bndl");
    engine->Step();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls.back(), "5:p/b5.bndl");
    // Back to zero, so no finished request keeps its place in the gate.
    EXPECT_EQ(mgr->m_CurrentCount_Vorn, 0);
}

// The dependency holds the first request open for a frame, so the second, differing only in case,
// meets it still in progress and joins it.
TEST_F(BundleManagerTest, OneLoadServesTwoRequestsNewestFirst) {
    PackWriter p{packaged.path(), "p", {}};
    p.Bundle("dep.bndl");
    p.Bundle("x.bndl", {"dep.bndl"});
    p.Manifest();
    Start();
    LogCapture logs;
    Load("p/x.bndl", "first");
    Load("p/X.bndl", "second");
    EXPECT_TRUE(logs.Contains("m_LoadingAssets_Vorn Equals-- p/x.bndl"));
    engine->RunFrames(3);
    // Both callers are served by the one load, the later request first.
    EXPECT_EQ(calls, (std::vector<std::string>{"second:p/x.bndl", "first:p/x.bndl"}));
    // A second load of the file would have logged success twice.
    EXPECT_EQ(logs.Count("AssetBundleManager>>> 加载成功:p/x.bndl"), 1);
}

TEST_F(BundleManagerTest, FailuresDisposalAndDisposeAllWithExclusions) {
    PackWriter main{packaged.path(), "mainapp", {}};
    main.Bundle("a.bndl");
    main.Manifest();
    PackWriter lvl{packaged.path(), "level1", {}};
    lvl.Bundle("dep.bndl");
    lvl.Bundle("b.bndl");
    lvl.Bundle("slow.bndl", {"dep.bndl"});
    lvl.Manifest();
    // The file exists but cannot be decoded, which is a different failure from the missing file
    // requested beside it.
    packaged.Write("level1/broken.bndl", "not a bundle");
    Start();
    EXPECT_TRUE(mgr->GetDependBundles("level1/b.bndl").empty());  // manifest not read yet
    LogCapture logs;
    Load("level1/missing.bndl", "missing");
    Load("level1/broken.bndl", "broken");
    Load("../etc/passwd", "escape");
    // No frame has run yet, so all three failures were reported inside their own Load calls, the
    // path leading out of the folder included.
    EXPECT_EQ(calls, (std::vector<std::string>{"missing:fail", "broken:fail", "escape:fail"}));
    EXPECT_TRUE(logs.Contains("AssetBundleManager>>> 文件不存在:level1/missing.bndl"));
    // Failed requests must not leave the count raised, or they would use up the gate for later
    // ones.
    EXPECT_EQ(mgr->m_CurrentCount_Vorn, 0);
    calls.clear();

    Load("mainapp/a.bndl", "a");
    Load("level1/b.bndl", "b");
    engine->Step();
    // A Ref, unlike a plain pointer, can show later that the bundle object itself was destroyed.
    Ref<AssetBundle> b = mgr->GetAssetBundle("level1/b.bndl");
    Load("level1/slow.bndl", "slow");  // waits on its dependency
    // Disposing a bundle that was not loaded must leave everything else as it is.
    mgr->DisposeAsset("level1/not-loaded.bndl");
    // The argument lists prefixes to spare: "mainapp/a.bndl" stays, while the level1 bundle and
    // the pending slow request go.
    mgr->DisposeAll({"mainapp/"});
    // Enough frames for the dropped request to show itself, had its callback survived.
    engine->RunFrames(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:mainapp/a.bndl", "b:level1/b.bndl"}));  // no call for slow
    EXPECT_TRUE(mgr->GetAssetBundle("mainapp/a.bndl"));
    EXPECT_FALSE(mgr->GetAssetBundle("level1/b.bndl"));
    EXPECT_FALSE(b);  // released with its objects
    EXPECT_EQ(mgr->m_CurrentCount_Vorn, 0);
    EXPECT_TRUE(mgr->m_LoadingAssets_Vorn().empty());

    // Disposal ignores case as loading does. Removing this bundle, the one bundle in its pack,
    // also drops the pack's manifest.
    mgr->DisposeAsset("MAINAPP/a.bndl");
    EXPECT_FALSE(mgr->GetAssetBundle("mainapp/a.bndl"));
    EXPECT_FALSE(mgr->HasManifest("mainapp/mainapp"));
    EXPECT_TRUE(mgr->HasManifest("level1/level1"));  // DisposeAll keeps manifests
}

TEST_F(BundleManagerTest, ManifestLoadWithCallback) {
    PackWriter p{packaged.path(), "p", {}};
    p.Bundle("x.bndl", {"y.bndl"});
    p.Bundle("y.bndl");
    p.Manifest();
    Start();
    int done = 0;
    mgr->LoadAssetBundleManifest("p/p", [&] { ++done; });
    engine->Step();
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(mgr->GetAssetBundle("p/p"));  // the manifest bundle is not kept
    // The manifest stores "y.bndl" relative to its folder; the manager returns it with the folder
    // put in front, ready to be loaded.
    EXPECT_EQ(mgr->GetDependBundles("p/x.bndl"), (std::vector<std::string>{"p/y.bndl"}));
    // The manifest is already known, so the callback runs inside the call and no frame is stepped
    // before the check.
    mgr->LoadAssetBundleManifest("p/p", [&] { ++done; });
    EXPECT_EQ(done, 2);
}

// The root manifest keeps its name as given, and a manifest that is missing or holds no
// manifest object is reported to the failure callback.
TEST_F(BundleManagerTest, ManifestLoadWithCallbackFindsTheRootManifestAndReportsFailure) {
    AssetBundleManifest root;
    root.SetDirectDependencies("a.bndl", {"b.bndl"});
    AssetBundleWriter w;
    w.AddManifest(root);
    // Written directly to the root under its mixed-case name. Lowering the case, as is done for
    // bundles, would miss the file on a case-sensitive file system.
    w.WriteFile(packaged.path() + "/StreamingAssets");
    PackWriter p{packaged.path(), "q", {}};
    p.Bundle("q");  // a bundle named like the folder's manifest, without a manifest in it
    Start();
    std::vector<std::string> got;
    // The url is copied into the callbacks, as the parameter may be gone when they run; got is
    // captured by reference and outlives the frames below.
    auto load = [&](const std::string& url) {
        mgr->LoadAssetBundleManifest(
            url, [&, url] { got.push_back("done:" + url); }, [&](const std::string& u) { got.push_back("fail:" + u); });
    };
    load("StreamingAssets");
    load("missing/missing");
    load("q/q");
    engine->RunFrames(3);
    EXPECT_EQ(got, (std::vector<std::string>{"done:StreamingAssets", "fail:missing/missing", "fail:q/q"}));
    EXPECT_TRUE(mgr->HasManifest("StreamingAssets"));
    // The root manifest has no folder, so the prefix is empty and the joining slash is left at the
    // front.
    EXPECT_EQ(mgr->GetDependBundles("a.bndl"), (std::vector<std::string>{"/b.bndl"}));
}

}  // namespace

// Bundles requested together are read and decoded ahead on the workers; each
// is still handed over at its own point of its load, dependencies first, so a
// chain whose sprites name their dependency's texture loads exactly as it does
// when every file is read at its load: the same log lines in the same order,
// the same callbacks, every reference resolved.
TEST_F(BundleManagerTest, ReadAheadKeepsDependencyOrderAndTheLogOfReadingEachAtItsLoad) {
    // Bundles c0 to c11, where each after the first depends on the one before it and has a sprite
    // cut from that bundle's texture.
    constexpr int kChain = 12;
    PackWriter p{packaged.path(), "p", {}};
    for (int i = 0; i < kChain; ++i) {
        AssetBundleWriter w;
        w.AddTexture("tex", vorn::test::SolidPng(8, 8, static_cast<uint8_t>(i), 0, 0));
        std::vector<std::string> deps;
        if (i > 0) {
            deps.push_back("c" + std::to_string(i - 1) + ".bndl");
            w.AddSprite("up", "c" + std::to_string(i - 1) + ".bndl:tex", 0, 0, 8, 8);
        }
        p.Bundle("c" + std::to_string(i) + ".bndl", deps, w);
    }
    p.Manifest();
    auto run = [&](bool readAhead) {
        calls.clear();
        Start();
        // Set after Start, which creates the manager, and before the first request, so the whole
        // run uses one mode.
        mgr->readAhead = readAhead;
        LogCapture logs;
        // Requests c11, c8, c5 and c2, which is four, matching (12 + 2) / 3 = 4 below. The first
        // already needs the whole chain, so the others overlap with loads under way.
        for (int i = kChain - 1; i >= 0; i -= 3) Load("p/c" + std::to_string(i) + ".bndl", std::to_string(i));
        EXPECT_TRUE(engine->RunUntil([&] { return calls.size() == (kChain + 2) / 3; }, 5));
        engine->RunFrames(2);
        // Starts at 1, since c0 has no sprite. The sprite must refer to the very texture object of
        // its dependency, not to an equal copy.
        for (int i = 1; i < kChain; ++i) {
            AssetBundle* b = mgr->GetAssetBundle("p/c" + std::to_string(i) + ".bndl");
            AssetBundle* dep = mgr->GetAssetBundle("p/c" + std::to_string(i - 1) + ".bndl");
            EXPECT_TRUE(b && dep && b->LoadAsset<Sprite>("up") &&
                        b->LoadAsset<Sprite>("up")->texture() == dep->LoadAsset<Texture2D>("tex"))
                << i;
        }
        // Taken before the engine goes, so that nothing logged during teardown enters the
        // comparison.
        std::vector<std::string> lines = logs.Texts();
        // Destroyed here so that the next run begins with nothing loaded; Start alone would build
        // the new engine while the old one still existed.
        engine.reset();
        return std::make_pair(lines, calls);
    };
    auto ahead = run(true);
    auto atLoad = run(false);
    EXPECT_EQ(ahead.first, atLoad.first);
    EXPECT_EQ(ahead.second, atLoad.second);
    // Guards against two runs that agree merely because both came to nothing.
    EXPECT_EQ(ahead.second.size(), static_cast<size_t>((kChain + 2) / 3));
}

// A file that changes after it was queued for reading ahead is read again at its load.
TEST_F(BundleManagerTest, ReadAheadOfAFileThatChangedIsNotUsed) {
    PackWriter p{packaged.path(), "p", {}};
    p.Bundle("a.bndl");
    p.Bundle("b.bndl", {"a.bndl"});
    p.Manifest();
    Start();
    Load("p/b.bndl", "b");  // a loads inside the call, b a frame later
    AssetBundleWriter w;
    w.AddText("b.bndl", "the newer and longer copy");
    // Replaces the file between the request and the frame in which b is loaded, so anything read
    // ahead by then is out of date.
    w.WriteFile(packaged.path() + "/p/b.bndl");
    engine->RunFrames(2);
    // Stops the test if b did not load, because the next line dereferences the bundle.
    ASSERT_EQ(calls, (std::vector<std::string>{"b:p/b.bndl"}));
    EXPECT_EQ(mgr->GetAssetBundle("p/b.bndl")->LoadAsset<TextAsset>("b.bndl")->text(), "the newer and longer copy");
}
