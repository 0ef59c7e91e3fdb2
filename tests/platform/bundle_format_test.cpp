/*
 * Checks image decoding and encoding and the asset bundle format by writing data in memory and
 * reading it back. The bundle tests fill an AssetBundleWriter, pass the bytes of Build to
 * LoadFromMemory and look assets up by name and type. They separate two kinds of bad input: damage
 * to the bundle's structure yields no bundle at all, while an entry whose content cannot be
 * decoded is logged and left out. They also fix what stays usable after each kind of Unload.
 */
#include <gtest/gtest.h>

#include "vorn/bundle/asset_bundle.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/gfx/material.h"
#include "vorn/gfx/sprite.h"
#include "vorn/gfx/text_asset.h"
#include "vorn/ui/image.h"
#include "support/bundle_fixture.h"

using namespace vorn;

TEST(Image, PngRoundTripKeepsPixelsAndRowOrder) {
    // Top row red, bottom row blue.
    std::vector<uint8_t> px = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    auto png = image::EncodePng(2, 2, px);
    auto tex = Texture2D::Create(2, 2);
    ASSERT_TRUE(tex->LoadImage(png));
    // The pixels come as four bytes each, so index 2 is the blue byte of the first pixel.
    EXPECT_EQ(tex->GetPixels32()[2], 255);  // row 0 is the bottom: blue
    // A row is 2 pixels of 4 bytes, so index 8 is the red byte of the first pixel in row 1.
    EXPECT_EQ(tex->GetPixels32()[8], 255);  // row 1 is the top: red
    // Encoding the texture has to turn the rows round again, since px lists the top row first and
    // the texture stores the bottom row first.
    EXPECT_EQ(image::EncodePng(2, 2, px), EncodeToPNG(*tex));
}

TEST(Image, BrokenOrTruncatedBytesLeaveTheTextureAsItWas) {
    auto png = vorn::test::SolidPng(8, 8);
    auto tex = Texture2D::Create(2, 2);
    // The cuts give no bytes at all, less than the 8-byte PNG signature, a cut inside the header
    // chunk, half the file, and a loss of the 12-byte end chunk plus one byte before it.
    for (size_t cut : {size_t{0}, size_t{7}, size_t{20}, png.size() / 2, png.size() - 13}) {
        std::vector<uint8_t> part(png.begin(), png.begin() + static_cast<long>(cut));
        EXPECT_FALSE(tex->LoadImage(part)) << cut;
        // The PNG is 8 wide, so a width of 2 shows that the failed load did not resize the
        // texture.
        EXPECT_EQ(tex->width(), 2);
    }
    // The bytes begin like a JPEG file but hold no image, so recognising the signature must not
    // count as success.
    std::vector<uint8_t> jpegHead = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'};
    EXPECT_FALSE(tex->LoadImage(jpegHead));
    // The second argument gives up the readable pixels after the load. Reading or encoding the
    // texture afterwards yields empty results.
    EXPECT_TRUE(tex->LoadImage(png, true));
    EXPECT_FALSE(tex->isReadable());
    EXPECT_TRUE(tex->GetPixels32().empty());
    EXPECT_TRUE(EncodeToPNG(*tex).empty());
}

struct BundleFormat : ::testing::Test {
    void SetUp() override { Log::SetConsoleEnabled(false); }
    Engine engine;
};

TEST_F(BundleFormat, EveryKindSurvivesWriteAndRead) {
    AssetBundleWriter w;
    // The sprite, the material and the template below refer to other entries by name; reading has
    // to turn those names into the bundle's own objects.
    w.AddTexture("tex", vorn::test::SolidPng(10, 20));
    w.AddSprite("spr", "tex", 0, 10, 10, 10, 0.5f, 0.5f, 50, 1, 0);
    w.AddText("note", "hello");
    w.AddBytes("raw", {1, 2, 3});
    w.AddMaterial("mat", {{"shader", "UI/Default"}, {"textures", {{"_MainTex", "tex"}}}, {"floats", {{"_Cut", 0.5}}}});
    w.AddObjectTemplate("Button", {{"name", "Button"}, {"components", {{{"type", "Image"}, {"fields", {{"sprite", "spr"}}}}}}});
    w.AddScene("Room", {{"roots", {{{"name", "RoomRoot"}}}}});
    // These bytes are no audio, and the bundle must load all the same.
    w.AddAudioClip("click", {9, 9, 9});
    auto b = AssetBundle::LoadFromMemory(w.Build(), "x.bndl");
    ASSERT_TRUE(b);
    auto* tex = b->LoadAsset<Texture2D>("tex");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->height(), 20);
    EXPECT_EQ(tex->wrapMode, TextureWrapMode::Clamp);
    auto* spr = b->LoadAsset<Sprite>("spr");
    ASSERT_TRUE(spr);
    EXPECT_EQ(spr->rect(), (Rect{0, 10, 10, 10}));
    // Comparing pointers shows that the sprite uses the very texture LoadAsset returns and not a
    // second decoded copy.
    EXPECT_EQ(spr->texture(), tex);
    EXPECT_EQ(spr->meshType(), SpriteMeshType::FullRect);
    EXPECT_EQ(b->LoadAsset<TextAsset>("note")->text(), "hello");
    EXPECT_EQ(b->LoadAsset<Material>("mat")->GetTexture("_MainTex"), tex);
    EXPECT_EQ(b->LoadAsset<Sprite>("note"), nullptr);  // wrong type

    GameObject* go = b->LoadAsset<ObjectTemplate>("Button")->Instantiate(engine);
    ASSERT_TRUE(go);
    EXPECT_EQ(go->name(), "Button(Clone)");
    // The template's field holds only the name "spr"; instantiating resolves it to the sprite of
    // this bundle.
    EXPECT_EQ(go->GetComponent<Image>()->sprite.get(), spr);

    EXPECT_FALSE(engine.HasScene("Room"));  // the bundle manager registers scenes, not the reader
    b->LoadAsset<SceneAsset>("Room")->Build(engine);
    EXPECT_TRUE(engine.Find("RoomRoot"));
}

TEST_F(BundleFormat, ReleaseWithOrWithoutTheObjects) {
    AssetBundleWriter w;
    w.AddTexture("tex", vorn::test::SolidPng(4, 4));
    w.AddSprite("spr", "tex", 0, 0, 4, 4);
    auto kept = AssetBundle::LoadFromMemory(w.Build());
    auto sprite = kept->LoadAssetShared<Sprite>("spr");
    // Unload(false) empties the bundle's list of names but leaves its assets alive. The held
    // sprite still has its texture, although the test holds no reference to that texture itself.
    kept->Unload(false);
    EXPECT_TRUE(sprite->IsAlive());
    EXPECT_TRUE(sprite->texture());
    EXPECT_EQ(kept->GetAllAssetNames().size(), 0u);

    auto full = AssetBundle::LoadFromMemory(w.Build());
    Ref<Sprite> ref(full->LoadAsset<Sprite>("spr"));
    // This reference keeps the sprite's memory, so ref reading empty below shows that Unload(true)
    // ends the asset itself, even while somebody still holds it.
    auto hold = full->LoadAssetShared<Sprite>("spr");
    full->Unload(true);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(full->IsAlive());
}

TEST_F(BundleFormat, ManifestAnswersAllDependenciesOnceEvenWithCycles) {
    AssetBundleManifest m;
    m.SetDirectDependencies("a.bndl", {"b.bndl", "comm.bndl"});
    m.SetDirectDependencies("b.bndl", {"comm.bndl", "c.bndl"});
    m.SetDirectDependencies("c.bndl", {"a.bndl"});
    AssetBundleWriter w;
    w.AddManifest(m);
    auto b = AssetBundle::LoadFromMemory(w.Build());
    auto* read = b->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(read);
    // Each bundle comes after the ones it needs: b.bndl needs comm.bndl and c.bndl, so both
    // precede it. comm.bndl is reached twice but listed once, and the way back from c.bndl to
    // a.bndl ends without listing a.bndl.
    EXPECT_EQ(read->GetAllDependencies("a.bndl"), (std::vector<std::string>{"comm.bndl", "c.bndl", "b.bndl"}));
    EXPECT_TRUE(read->GetAllDependencies("z.bndl").empty());
}

TEST_F(BundleFormat, BytesThatAreNotABundleGiveNone) {
    AssetBundleWriter w;
    w.AddText("a", "text");
    w.AddText("b", "more");
    auto good = w.Build();
    ASSERT_TRUE(AssetBundle::LoadFromMemory(good));
    // Each proper prefix is tried, from no bytes up to all but the last, so a cut inside any field
    // has to be noticed.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(AssetBundle::LoadFromMemory(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))))
            << cut;
    auto extra = good;
    // The entries must use up the bytes exactly; a single one left over makes the bundle invalid.
    extra.push_back(0);
    EXPECT_FALSE(AssetBundle::LoadFromMemory(extra));
    auto huge = good;
    // The data ends with a 4-byte length and the 4 bytes of "more", which puts the first byte of
    // that length at size - 8.
    huge[good.size() - 4 - 4] = 0xFF;  // payload length of the last entry beyond the end
    EXPECT_FALSE(AssetBundle::LoadFromMemory(huge));
    auto dup = good;
    // The byte just before that length is the entry's one-letter name, "b".
    dup[dup.size() - 4 - 4 - 1] = 'a';  // second entry renamed to the first's name
    EXPECT_FALSE(AssetBundle::LoadFromMemory(dup));
}

TEST_F(BundleFormat, ContentThatDoesNotDecodeIsLeftOutNotFatal) {
    AssetBundleWriter w;
    w.AddTexture("bad", {1, 2, 3, 4});
    // The sprite itself is well formed but depends on the texture that fails, so it has to be left
    // out too, with a message of its own.
    w.AddSprite("outside", "bad", 0, 0, 4, 4);
    w.AddText("ok", "fine");
    // The capture must exist before the load, because the messages are logged while the bundle is
    // read.
    LogCapture logs;
    auto b = AssetBundle::LoadFromMemory(w.Build(), "x");
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->LoadAsset<Texture2D>("bad"));
    EXPECT_FALSE(b->LoadAsset<Sprite>("outside"));
    EXPECT_TRUE(b->LoadAsset<TextAsset>("ok"));
    EXPECT_TRUE(logs.Contains("x: entry 'bad': not a PNG or JPEG image"));
    EXPECT_TRUE(logs.Contains("x: entry 'outside': sprite's texture 'bad' is not in the bundle"));
}
