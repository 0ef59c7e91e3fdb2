/*
 * Exercises the asset manager against real files in temporary packaged, persistent and cache
 * folders. A request goes in as an Asset, frames are run until a callback answers, and the result
 * is then looked up in the manager's cache or its list of failed keys. Cache entries and failures
 * stay in the manager between requests, so several tests clear them before asking for the same key
 * again. Other tests cover grouped loads, sprite sheets, direct loads that bypass the cache, the
 * DynamicAsset component, and which assets survive disposal and memory clearing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/bundle_fixture.h"
#include "support/temp_dir.h"
#include "vorn/assets/dynamic_asset.h"
#include "vorn/assets/res_manager_vorn.h"
#include "vorn/common/util_vorn.h"
#include "vorn/core/log.h"
#include "vorn/ui/image.h"

using namespace vorn;
using vorn::test::SolidPng;
using vorn::test::TempDir;

namespace {

// Copies by range, so zero bytes inside a picture do not cut the string short.
std::string Str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

struct ResManagerTest : ::testing::Test {
    TempDir packaged, data, cache;
    std::unique_ptr<Engine> engine;
    ResManager_Vorn* mgr = nullptr;

    // The engine is created and its three paths are set before the manager is fetched, so each
    // load sees this test's folders.
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        engine = std::make_unique<Engine>();
        engine->app().streamingAssetsPath = packaged.path();
        engine->app().persistentDataPath = data.path();
        engine->app().temporaryCachePath = cache.path();
        mgr = ResManager_Vorn::Instance();
    }
    // Runs frames until one of the callbacks fires, or gives up at the limit. Failure and timeout
    // both return null; tests that care about the difference also check IsFailed or the log.
    AssetPtr LoadNow(AssetPtr a) {
        AssetPtr got;
        bool failed = false;
        mgr->LoadAsset(
            a, [&](AssetPtr r) { got = r; }, [&](AssetPtr) { failed = true; });
        engine->RunUntil([&] { return got || failed; }, 2);
        return got;
    }
};

TEST_F(ResManagerTest, PathNamesAndKeys) {
    EXPECT_EQ(GetPathName(AssetPath::TemporaryCache), "TemporaryCache");
    // A value outside the enumeration falls back to "Resources".
    EXPECT_EQ(GetPathName(static_cast<AssetPath>(7)), "Resources");
    // The key is the path name and the URL joined without a separator, and an asset made without a
    // path belongs to StreamingAssets.
    EXPECT_EQ(Asset("ui/a.png", AssetType::Sprite).key(), "StreamingAssetsui/a.png");
}

TEST_F(ResManagerTest, PersistentCopyIsReadUnderThePackagedKey) {
    packaged.Write("ui/a.png", Str(SolidPng(4, 4)));
    data.Write("ui/a.png", Str(SolidPng(8, 6)));
    // The two files differ in size, so a width of 8 shows that the persistent one was read. The
    // request still names the packaged location and the entry is stored under that key, which is
    // why a lookup under PersistentData finds nothing.
    AssetPtr a = LoadNow(Asset::Make("ui/a.png", AssetType::Sprite));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->texture->width(), 8);
    EXPECT_EQ(a->texture->name, "a.png");
    EXPECT_EQ(a->sprite()->extrude(), 1u);
    EXPECT_EQ(mgr->GetAsset("ui/a.png"), a);
    EXPECT_FALSE(mgr->GetAsset("ui/a.png", AssetPath::PersistentData));
}

TEST_F(ResManagerTest, ReversedFormIsDecodedInEitherPriority) {
    auto png = SolidPng(5, 3);
    std::reverse(png.begin(), png.end());
    // The reversed form lies beside the plain name with ".txt" added. No plain ui/r.png is
    // written, so both priorities have to end at this file.
    packaged.Write("ui/r.png.txt", Str(png));
    packaged.Write("t/plain.txt", "abc");
    packaged.Write("t/plain.txt.txt", "cba");
    for (bool encryptedFirst : {false, true}) {
        mgr->priorityLoadEncrypted = encryptedFirst;
        AssetPtr tex = LoadNow(Asset::Make("ui/r.png", AssetType::Texture2D));
        ASSERT_TRUE(tex) << encryptedFirst;
        EXPECT_EQ(tex->texture->width(), 5);
        EXPECT_FALSE(tex->texture->isReadable());
        AssetPtr text = LoadNow(Asset::Make("t/plain.txt", AssetType::Text));
        EXPECT_EQ(text->text, encryptedFirst ? "cba" : "abc");  // texts are used as read
        // Empties the cache between the rounds; otherwise the second round could be answered with
        // the first round's "abc", whatever the priority.
        mgr->DisposeAll(true);
    }
}

TEST_F(ResManagerTest, FailedKeyFailsAtOnceUntilRemoved) {
    LogCapture logs;
    auto a = Asset::Make("t/late.txt", AssetType::Text);
    EXPECT_FALSE(LoadNow(a));
    EXPECT_TRUE(logs.Contains("ResManager>>>>> Load error :StreamingAssets->t/late.txt"));
    // The file now exists, but the key is still on the failed list, and that list is checked
    // first.
    packaged.Write("t/late.txt", "here");
    int fails = 0;
    // The counter is compared with no frame run in between, so the failure callback must fire
    // inside the call. It receives the same Asset that was passed in.
    mgr->LoadAsset(a, nullptr, [&](AssetPtr r) { fails += r == a; });
    EXPECT_EQ(fails, 1);  // at once, storage untouched
    mgr->RemoveFailedAsset("t/late.txt", AssetPath::StreamingAssets);
    EXPECT_EQ(LoadNow(a)->text, "here");
    EXPECT_FALSE(LoadNow(Asset::Make("../outside.txt", AssetType::Text)));
}

TEST_F(ResManagerTest, TwoRequestsInOneFrameShareOneLoad) {
    packaged.Write("t/x.bytes", "12345");
    std::vector<AssetPtr> got;
    mgr->LoadAsset(Asset::Make("t/x.bytes", AssetType::Bytes), [&](AssetPtr a) { got.push_back(a); });
    mgr->LoadAsset(Asset::Make("t/x.bytes", AssetType::Bytes), [&](AssetPtr a) { got.push_back(a); });
    // The second request joined the load already under way instead of raising the count to 2.
    EXPECT_EQ(mgr->m_CurrentCount, 1);
    engine->RunFrames(4);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(Str(got[0]->bytes), "12345");
}

// A missing member still counts as a step, so progress runs 1/3, 2/3, 3/3 and the group completes
// through its normal callback.
TEST_F(ResManagerTest, GroupWithAFirstFailureFillsFromTheFront) {
    packaged.Write("g/b.txt", "b");
    packaged.Write("g/c.txt", "c");
    auto missing = Asset::Make("g/a.txt", AssetType::Text);
    std::vector<AssetPtr> group = {missing, Asset::Make("g/b.txt", AssetType::Text),
                                   Asset::Make("g/c.txt", AssetType::Text)};
    std::vector<float> progress;
    std::vector<AssetPtr> result;
    mgr->LoadGroup(
        group, [&](std::vector<AssetPtr>& r) { result = r; },
        [&](std::vector<AssetPtr>&, float f) { progress.push_back(f); });
    engine->RunFrames(4);
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_NEAR(progress[0], 1.0f / 3, 1e-6);
    EXPECT_NEAR(progress[1], 2.0f / 3, 1e-6);
    EXPECT_FLOAT_EQ(progress[2], 1.0f);
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0], missing);  // the failure consumed position 0 without writing it
    EXPECT_EQ(result[1]->text, "b");
    EXPECT_EQ(result[2]->text, "c");
}

TEST_F(ResManagerTest, DisposeAllKeepsCachedAssetsUnlessAsked) {
    packaged.Write("ui/k.png", Str(SolidPng(2, 2)));
    packaged.Write("ui/d.png", Str(SolidPng(2, 2)));
    // The last argument marks the asset as cached, which is what spares it from DisposeAll(false).
    AssetPtr keep = LoadNow(Asset::Make("ui/k.png", AssetType::Sprite, AssetPath::StreamingAssets, true));
    AssetPtr drop = LoadNow(Asset::Make("ui/d.png", AssetType::Sprite));
    // A Ref does not keep its target alive. The test still holds drop, so an empty Ref afterwards
    // shows that the texture itself was freed and not just the cache entry.
    Ref<Texture2D> dropTex(drop->texture.get());
    mgr->DisposeAll(false);
    EXPECT_FALSE(dropTex);
    EXPECT_TRUE(mgr->GetAsset("ui/k.png"));
    mgr->DisposeAll(true);
    EXPECT_FALSE(mgr->GetAsset("ui/k.png"));
    cache.Write("c.txt", "c");
    AssetPtr tmp = LoadNow(Asset::Make("c.txt", AssetType::Text, AssetPath::TemporaryCache));
    ASSERT_TRUE(tmp);
    mgr->DisposeAsset(tmp);
    EXPECT_EQ(tmp->text, "c");  // nothing destroyed, only the entry dropped
    EXPECT_FALSE(mgr->GetAsset("c.txt", AssetPath::TemporaryCache));
}

// The elements have different tag names and a comment lies between them, yet both must give
// sprites. The picture is taken from beside the sheet under the same base name, not from
// imagePath.
const char* kSheet = R"(<?xml version="1.0"?>
<TextureAtlas imagePath="ignored.png">
  <SubTexture name="btn/ok" x="0" y="0" width="10" height="20"/>
  <!-- a comment between elements -->
  <Other name="second" x="10" y="80" width="5" height="20"/>
</TextureAtlas>)";

TEST_F(ResManagerTest, SheetCutsWithTheRowFlip) {
    packaged.Write("ui/icons.xml", kSheet);
    packaged.Write("ui/icons.png", Str(SolidPng(40, 100)));
    AssetPtr a = LoadNow(Asset::Make("ui/icons.xml", AssetType::Sprites));
    ASSERT_TRUE(a);
    ASSERT_EQ(a->sprites.size(), 2u);
    // The sheet counts y from the top and the rect from the bottom, so y becomes height - y - h:
    // 100 - 0 - 20 = 80 here and 100 - 80 - 20 = 0 for "second". A slash in a name becomes an
    // underscore.
    EXPECT_EQ(a->sprites["btn_ok"]->rect(), (Rect{0, 80, 10, 20}));
    EXPECT_EQ(a->sprites["second"]->rect(), (Rect{10, 0, 5, 20}));
    EXPECT_EQ(a->sprites["btn_ok"]->name, "btn_ok");

    // The picture beside this sheet is valid, so the coordinate that is not a number is enough to
    // fail the whole sheet.
    packaged.Write("ui/bad.xml", R"(<TextureAtlas><S name="a" x="zero" y="0" width="1" height="1"/></TextureAtlas>)");
    packaged.Write("ui/bad.png", Str(SolidPng(4, 4)));
    EXPECT_FALSE(LoadNow(Asset::Make("ui/bad.xml", AssetType::Sprites)));
    EXPECT_TRUE(mgr->IsFailed("StreamingAssetsui/bad.xml"));
}

TEST_F(ResManagerTest, DirectLoadsGiveDistinctUncachedTextures) {
    packaged.Write("ui/d.png", Str(SolidPng(3, 3)));
    std::vector<std::shared_ptr<Texture2D>> got;
    mgr->priorityLoadEncrypted = true;  // only the plain file: the second request answers
    mgr->LoadTexture2DFromStreamingAsset("ui/d.png", [&](std::shared_ptr<Texture2D> t) { got.push_back(t); });
    mgr->LoadTexture2DFromStreamingAsset("ui/d.png", [&](std::shared_ptr<Texture2D> t) { got.push_back(t); });
    std::string failedUrl;
    // The success callback may be null when just the failure matters.
    mgr->LoadTexture2DFromStreamingAsset("ui/none.png", nullptr, true, true,
                                         [&](const std::string& u) { failedUrl = u; });
    engine->RunFrames(6);
    ASSERT_EQ(got.size(), 2u);
    // Two requests for one URL give separate textures, unlike LoadAsset, where requests for the
    // same key share one result.
    EXPECT_NE(got[0], got[1]);
    EXPECT_EQ(got[0]->width(), 3);
    EXPECT_EQ(mgr->CachedCount(), 0u);
    EXPECT_EQ(failedUrl, packaged.path() + "/ui/none.png");
}

TEST_F(ResManagerTest, DynamicAssetStripsSearchPathAndIgnoresAStaleResult) {
    mgr->searchPath = "hd/";
    packaged.Write("hd/ui/a.png", Str(SolidPng(2, 2)));
    packaged.Write("hd/ui/b.png", Str(SolidPng(6, 6)));
    GameObject* go = engine->CreateObject("pic", nullptr, true);
    auto* img = go->AddComponent<Image>();
    auto* dyn = go->AddComponent<DynamicAsset>();
    EXPECT_EQ(img->sprite.get(), DynamicAsset::transparentSprite());
    // The search path is stripped from the stored URL and applied again on loading, so
    // "hd/ui/a.png" and "ui/a.png" name the same file.
    dyn->set_url("hd/ui/a.png");
    EXPECT_EQ(dyn->url(), "ui/a.png");
    dyn->set_url("ui/b.png");  // before the first load has arrived
    engine->RunFrames(6);
    ASSERT_TRUE(dyn->asset());
    EXPECT_EQ(dyn->asset()->url, "ui/b.png");
    ASSERT_TRUE(img->sprite);
    // The pictures are 2 and 6 wide, so a late result of the first load would show up here as 2.
    EXPECT_EQ(img->sprite->texture()->width(), 6);
    dyn->set_url("");
    EXPECT_EQ(img->sprite.get(), DynamicAsset::transparentSprite());
}

}  // namespace

// Bytes that are not a picture fail the load of every image kind; nothing is cached and
// direct loads report the URL to the failure callback.
TEST_F(ResManagerTest, AnImageThatDoesNotDecodeIsAFailure) {
    packaged.Write("ui/broken.png", "not a picture");
    // The sheet's text is valid, so its load can fail only because of the picture.
    packaged.Write("ui/sheet.xml", kSheet);
    packaged.Write("ui/sheet.png", "not a picture either");
    for (AssetType type : {AssetType::Sprite, AssetType::Texture2D}) {
        EXPECT_FALSE(LoadNow(Asset::Make("ui/broken.png", type))) << static_cast<int>(type);
        EXPECT_TRUE(mgr->IsFailed("StreamingAssetsui/broken.png"));
        // The asset type is not part of the key. Without this the Texture2D round would fail at
        // once on the remembered key and never try to decode the file.
        mgr->ClearFailedAssets();
    }
    EXPECT_FALSE(LoadNow(Asset::Make("ui/sheet.xml", AssetType::Sprites)));
    EXPECT_EQ(mgr->CachedCount(), 0u);

    bool delivered = false;
    std::vector<std::string> failed;
    mgr->LoadTexture2DFromStreamingAsset(
        "ui/broken.png", [&](std::shared_ptr<Texture2D>) { delivered = true; }, true, true,
        [&](const std::string& u) { failed.push_back(u); });
    mgr->LoadSpriteFromStreamingAsset(
        "ui/broken.png", [&](std::shared_ptr<Sprite>) { delivered = true; }, {0.5f, 0.5f}, true,
        [&](const std::string& u) { failed.push_back(u); });
    engine->RunFrames(6);
    EXPECT_FALSE(delivered);
    // Both direct loads report the full path of the file, not the relative URL they were given.
    EXPECT_EQ(failed, (std::vector<std::string>(2, packaged.path() + "/ui/broken.png")));
    EXPECT_FALSE(Util_Vorn::LoadTexture2D("ui/broken.png"));
    ASSERT_TRUE(Util_Vorn::LoadTexture2D("ui/sheet.xml") == nullptr);
}

// Between scenes the loading page frees what nothing holds: assets shown by an image
// (a weak reference) or held by the game stay, and so do assets marked cached.
TEST_F(ResManagerTest, ClearMemoryUnloadsAssetsThatNothingUses) {
    for (const char* f : {"ui/shown.png", "ui/held.png", "ui/kept.png", "ui/unused.png"})
        packaged.Write(f, Str(SolidPng(2, 2)));
    packaged.Write("t/unused.txt", "text");
    AssetPtr shown = LoadNow(Asset::Make("ui/shown.png", AssetType::Sprite));
    AssetPtr held = LoadNow(Asset::Make("ui/held.png", AssetType::Texture2D));
    LoadNow(Asset::Make("ui/kept.png", AssetType::Sprite, AssetPath::StreamingAssets, true));
    // The weak pointer is taken from a temporary, so the test itself keeps neither the asset nor
    // its texture alive.
    std::weak_ptr<Texture2D> unusedTex = LoadNow(Asset::Make("ui/unused.png", AssetType::Sprite))->texture;
    LoadNow(Asset::Make("t/unused.txt", AssetType::Text));
    GameObject* pic = engine->CreateObject("pic", nullptr, true);
    pic->AddComponent<Image>()->sprite = shown->sprite();
    // Holds the texture but not its Asset, to show that a use of the texture alone keeps the
    // entry.
    std::shared_ptr<Texture2D> heldTexture = held->texture;
    // The test's own asset pointers must go first, or they would count as uses themselves.
    shown.reset();
    held.reset();
    ASSERT_EQ(mgr->CachedCount(), 5u);

    Util_Vorn::ClearMemory();
    EXPECT_TRUE(mgr->GetAsset("ui/shown.png"));
    EXPECT_TRUE(mgr->GetAsset("ui/held.png"));
    EXPECT_TRUE(mgr->GetAsset("ui/kept.png"));
    EXPECT_FALSE(mgr->GetAsset("ui/unused.png"));
    EXPECT_TRUE(unusedTex.expired());
    EXPECT_FALSE(mgr->GetAsset("t/unused.txt"));
    EXPECT_TRUE(pic->GetComponent<Image>()->sprite);

    engine->Destroy(pic);
    // Destroy takes effect with the frame, so a step is run before memory is cleared again.
    engine->Step();
    heldTexture.reset();
    Util_Vorn::ClearMemory();
    EXPECT_FALSE(mgr->GetAsset("ui/shown.png"));
    EXPECT_FALSE(mgr->GetAsset("ui/held.png"));
    EXPECT_TRUE(mgr->GetAsset("ui/kept.png"));
}
