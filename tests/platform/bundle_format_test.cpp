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
    EXPECT_EQ(tex->GetPixels32()[2], 255);  // row 0 is the bottom: blue
    EXPECT_EQ(tex->GetPixels32()[8], 255);  // row 1 is the top: red
    EXPECT_EQ(image::EncodePng(2, 2, px), EncodeToPNG(*tex));
}

TEST(Image, BrokenOrTruncatedBytesLeaveTheTextureAsItWas) {
    auto png = vorn::test::SolidPng(8, 8);
    auto tex = Texture2D::Create(2, 2);
    for (size_t cut : {size_t{0}, size_t{7}, size_t{20}, png.size() / 2, png.size() - 13}) {
        std::vector<uint8_t> part(png.begin(), png.begin() + static_cast<long>(cut));
        EXPECT_FALSE(tex->LoadImage(part)) << cut;
        EXPECT_EQ(tex->width(), 2);
    }
    std::vector<uint8_t> jpegHead = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'};
    EXPECT_FALSE(tex->LoadImage(jpegHead));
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
    w.AddTexture("tex", vorn::test::SolidPng(10, 20));
    w.AddSprite("spr", "tex", 0, 10, 10, 10, 0.5f, 0.5f, 50, 1, 0);
    w.AddText("note", "hello");
    w.AddBytes("raw", {1, 2, 3});
    w.AddMaterial("mat", {{"shader", "UI/Default"}, {"textures", {{"_MainTex", "tex"}}}, {"floats", {{"_Cut", 0.5}}}});
    w.AddObjectTemplate("Button", {{"name", "Button"}, {"components", {{{"type", "Image"}, {"fields", {{"sprite", "spr"}}}}}}});
    w.AddScene("Room", {{"roots", {{{"name", "RoomRoot"}}}}});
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
    EXPECT_EQ(spr->texture(), tex);
    EXPECT_EQ(spr->meshType(), SpriteMeshType::FullRect);
    EXPECT_EQ(b->LoadAsset<TextAsset>("note")->text(), "hello");
    EXPECT_EQ(b->LoadAsset<Material>("mat")->GetTexture("_MainTex"), tex);
    EXPECT_EQ(b->LoadAsset<Sprite>("note"), nullptr);  // wrong type

    GameObject* go = b->LoadAsset<ObjectTemplate>("Button")->Instantiate(engine);
    ASSERT_TRUE(go);
    EXPECT_EQ(go->name(), "Button(Clone)");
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
    kept->Unload(false);
    EXPECT_TRUE(sprite->IsAlive());
    EXPECT_TRUE(sprite->texture());
    EXPECT_EQ(kept->GetAllAssetNames().size(), 0u);

    auto full = AssetBundle::LoadFromMemory(w.Build());
    Ref<Sprite> ref(full->LoadAsset<Sprite>("spr"));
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
    EXPECT_EQ(read->GetAllDependencies("a.bndl"), (std::vector<std::string>{"comm.bndl", "c.bndl", "b.bndl"}));
    EXPECT_TRUE(read->GetAllDependencies("z.bndl").empty());
}

TEST_F(BundleFormat, BytesThatAreNotABundleGiveNone) {
    AssetBundleWriter w;
    w.AddText("a", "text");
    w.AddText("b", "more");
    auto good = w.Build();
    ASSERT_TRUE(AssetBundle::LoadFromMemory(good));
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(AssetBundle::LoadFromMemory(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))))
            << cut;
    auto extra = good;
    extra.push_back(0);
    EXPECT_FALSE(AssetBundle::LoadFromMemory(extra));
    auto huge = good;
    huge[good.size() - 4 - 4] = 0xFF;  // payload length of the last entry beyond the end
    EXPECT_FALSE(AssetBundle::LoadFromMemory(huge));
    auto dup = good;
    dup[dup.size() - 4 - 4 - 1] = 'a';  // second entry renamed to the first's name
    EXPECT_FALSE(AssetBundle::LoadFromMemory(dup));
}

TEST_F(BundleFormat, ContentThatDoesNotDecodeIsLeftOutNotFatal) {
    AssetBundleWriter w;
    w.AddTexture("bad", {1, 2, 3, 4});
    w.AddSprite("outside", "bad", 0, 0, 4, 4);
    w.AddText("ok", "fine");
    LogCapture logs;
    auto b = AssetBundle::LoadFromMemory(w.Build(), "x");
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->LoadAsset<Texture2D>("bad"));
    EXPECT_FALSE(b->LoadAsset<Sprite>("outside"));
    EXPECT_TRUE(b->LoadAsset<TextAsset>("ok"));
    EXPECT_TRUE(logs.Contains("x: entry 'bad': not a PNG or JPEG image"));
    EXPECT_TRUE(logs.Contains("x: entry 'outside': sprite's texture 'bad' is not in the bundle"));
}

namespace {
// A 16 x 16 baseline JPEG (632 bytes) written by libjpeg.
const std::vector<uint8_t> kSmallJpeg = {
    0xff,0xd8,0xff,0xe0,0x00,0x10,0x4a,0x46,0x49,0x46,0x00,0x01,0x01,0x00,0x00,0x01,
    0x00,0x01,0x00,0x00,0xff,0xdb,0x00,0x43,0x00,0x10,0x0b,0x0c,0x0e,0x0c,0x0a,0x10,
    0x0e,0x0d,0x0e,0x12,0x11,0x10,0x13,0x18,0x28,0x1a,0x18,0x16,0x16,0x18,0x31,0x23,
    0x25,0x1d,0x28,0x3a,0x33,0x3d,0x3c,0x39,0x33,0x38,0x37,0x40,0x48,0x5c,0x4e,0x40,
    0x44,0x57,0x45,0x37,0x38,0x50,0x6d,0x51,0x57,0x5f,0x62,0x67,0x68,0x67,0x3e,0x4d,
    0x71,0x79,0x70,0x64,0x78,0x5c,0x65,0x67,0x63,0xff,0xdb,0x00,0x43,0x01,0x11,0x12,
    0x12,0x18,0x15,0x18,0x2f,0x1a,0x1a,0x2f,0x63,0x42,0x38,0x42,0x63,0x63,0x63,0x63,
    0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,
    0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,
    0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0x63,0xff,0xc0,
    0x00,0x11,0x08,0x00,0x10,0x00,0x10,0x03,0x01,0x22,0x00,0x02,0x11,0x01,0x03,0x11,
    0x01,0xff,0xc4,0x00,0x1f,0x00,0x00,0x01,0x05,0x01,0x01,0x01,0x01,0x01,0x01,0x00,
    0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,
    0x0a,0x0b,0xff,0xc4,0x00,0xb5,0x10,0x00,0x02,0x01,0x03,0x03,0x02,0x04,0x03,0x05,
    0x05,0x04,0x04,0x00,0x00,0x01,0x7d,0x01,0x02,0x03,0x00,0x04,0x11,0x05,0x12,0x21,
    0x31,0x41,0x06,0x13,0x51,0x61,0x07,0x22,0x71,0x14,0x32,0x81,0x91,0xa1,0x08,0x23,
    0x42,0xb1,0xc1,0x15,0x52,0xd1,0xf0,0x24,0x33,0x62,0x72,0x82,0x09,0x0a,0x16,0x17,
    0x18,0x19,0x1a,0x25,0x26,0x27,0x28,0x29,0x2a,0x34,0x35,0x36,0x37,0x38,0x39,0x3a,
    0x43,0x44,0x45,0x46,0x47,0x48,0x49,0x4a,0x53,0x54,0x55,0x56,0x57,0x58,0x59,0x5a,
    0x63,0x64,0x65,0x66,0x67,0x68,0x69,0x6a,0x73,0x74,0x75,0x76,0x77,0x78,0x79,0x7a,
    0x83,0x84,0x85,0x86,0x87,0x88,0x89,0x8a,0x92,0x93,0x94,0x95,0x96,0x97,0x98,0x99,
    0x9a,0xa2,0xa3,0xa4,0xa5,0xa6,0xa7,0xa8,0xa9,0xaa,0xb2,0xb3,0xb4,0xb5,0xb6,0xb7,
    0xb8,0xb9,0xba,0xc2,0xc3,0xc4,0xc5,0xc6,0xc7,0xc8,0xc9,0xca,0xd2,0xd3,0xd4,0xd5,
    0xd6,0xd7,0xd8,0xd9,0xda,0xe1,0xe2,0xe3,0xe4,0xe5,0xe6,0xe7,0xe8,0xe9,0xea,0xf1,
    0xf2,0xf3,0xf4,0xf5,0xf6,0xf7,0xf8,0xf9,0xfa,0xff,0xc4,0x00,0x1f,0x01,0x00,0x03,
    0x01,0x01,0x01,0x01,0x01,0x01,0x01,0x01,0x01,0x00,0x00,0x00,0x00,0x00,0x00,0x01,
    0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x0a,0x0b,0xff,0xc4,0x00,0xb5,0x11,0x00,
    0x02,0x01,0x02,0x04,0x04,0x03,0x04,0x07,0x05,0x04,0x04,0x00,0x01,0x02,0x77,0x00,
    0x01,0x02,0x03,0x11,0x04,0x05,0x21,0x31,0x06,0x12,0x41,0x51,0x07,0x61,0x71,0x13,
    0x22,0x32,0x81,0x08,0x14,0x42,0x91,0xa1,0xb1,0xc1,0x09,0x23,0x33,0x52,0xf0,0x15,
    0x62,0x72,0xd1,0x0a,0x16,0x24,0x34,0xe1,0x25,0xf1,0x17,0x18,0x19,0x1a,0x26,0x27,
    0x28,0x29,0x2a,0x35,0x36,0x37,0x38,0x39,0x3a,0x43,0x44,0x45,0x46,0x47,0x48,0x49,
    0x4a,0x53,0x54,0x55,0x56,0x57,0x58,0x59,0x5a,0x63,0x64,0x65,0x66,0x67,0x68,0x69,
    0x6a,0x73,0x74,0x75,0x76,0x77,0x78,0x79,0x7a,0x82,0x83,0x84,0x85,0x86,0x87,0x88,
    0x89,0x8a,0x92,0x93,0x94,0x95,0x96,0x97,0x98,0x99,0x9a,0xa2,0xa3,0xa4,0xa5,0xa6,
    0xa7,0xa8,0xa9,0xaa,0xb2,0xb3,0xb4,0xb5,0xb6,0xb7,0xb8,0xb9,0xba,0xc2,0xc3,0xc4,
    0xc5,0xc6,0xc7,0xc8,0xc9,0xca,0xd2,0xd3,0xd4,0xd5,0xd6,0xd7,0xd8,0xd9,0xda,0xe2,
    0xe3,0xe4,0xe5,0xe6,0xe7,0xe8,0xe9,0xea,0xf2,0xf3,0xf4,0xf5,0xf6,0xf7,0xf8,0xf9,
    0xfa,0xff,0xda,0x00,0x0c,0x03,0x01,0x00,0x02,0x11,0x03,0x11,0x00,0x3f,0x00,0xce,
    0xa2,0x8a,0x2b,0x8c,0xfa,0x33,0xff,0xd9
};

// The picture's size written into its header (SOF0 for JPEG, IHDR for PNG).
std::vector<uint8_t> WithClaimedSize(std::vector<uint8_t> bytes, uint32_t w, uint32_t h) {
    if (image::IsPng(bytes.data(), bytes.size())) {
        for (int i = 0; i < 4; ++i) {
            bytes[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
            bytes[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
        }
        return bytes;
    }
    for (size_t i = 2; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = static_cast<uint8_t>(h >> 8), bytes[i + 6] = static_cast<uint8_t>(h);
            bytes[i + 7] = static_cast<uint8_t>(w >> 8), bytes[i + 8] = static_cast<uint8_t>(w);
            break;
        }
    return bytes;
}
}  // namespace

// Small files that claim a huge picture, or end early, fail to decode instead of
// becoming a large grey or partly decoded texture.
TEST(Image, PicturesThatClaimMoreThanTheyHoldDoNotDecode) {
    DecodedImage img;
    ASSERT_TRUE(image::Decode(kSmallJpeg.data(), kSmallJpeg.size(), img));
    EXPECT_EQ(img.width, 16);
    std::vector<uint8_t> cutJpeg(kSmallJpeg.begin(), kSmallJpeg.begin() + 600);
    auto png = vorn::test::SolidPng(64, 64);
    std::vector<uint8_t> cutPng(png.begin(), png.end() - 20);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"JPEG claiming 8192 x 8192", WithClaimedSize(kSmallJpeg, 8192, 8192), "JPEG does not decode"},
        {"JPEG cut short", cutJpeg, "JPEG does not decode"},
        {"PNG claiming 8192 x 8192", WithClaimedSize(png, 8192, 8192), "cannot hold 8192 x 8192 pixels"},
        {"PNG cut short", cutPng, "PNG cut short"},
        {"not a picture", {'G', 'I', 'F', '8', '9', 'a'}, "not a PNG or JPEG image"},
    };
    for (auto& c : cases) {
        std::string error;
        DecodedImage out;
        EXPECT_FALSE(image::Decode(c.bytes.data(), c.bytes.size(), out, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(out.rgba.empty()) << c.what;
    }
    // A PNG's lie is seen from its chunks alone, before anything of its size is allocated.
    int w = 0, h = 0;
    std::string error;
    auto lying = WithClaimedSize(png, 8192, 8192);
    EXPECT_FALSE(image::Probe(lying.data(), lying.size(), w, h, &error));
    ASSERT_TRUE(image::Probe(png.data(), png.size(), w, h, &error));
    EXPECT_EQ(w, 64);
}

// A bundle load decodes at most its budget of pixels: the texture that would exceed
// it refuses the bundle, and the report says so.
TEST_F(BundleFormat, TexturesBeyondTheDecodeBudgetRefuseTheBundle) {
    AssetBundleWriter w;
    for (int i = 0; i < 4; ++i) w.AddTexture("t" + std::to_string(i), vorn::test::SolidPng(64, 64));
    auto bytes = w.Build();
    BundleLoadOptions options;
    options.decodeBudgetBytes = 3 * 64 * 64 * 4;
    BundleLoadReport report;
    EXPECT_FALSE(AssetBundle::LoadFromMemory(bytes.data(), bytes.size(), "b", options, &report));
    EXPECT_TRUE(report.overBudget);
    EXPECT_NE(report.error.find("entry 't3': 64 x 64 pixels exceed the decode budget"), std::string::npos)
        << report.error;
    options.decodeBudgetBytes = 4 * 64 * 64 * 4;
    EXPECT_TRUE(AssetBundle::LoadFromMemory(bytes.data(), bytes.size(), "b", options, &report));
}

namespace {
// An object description nested `depth` deep through "children", as text.
std::string NestedObjects(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += R"({"name":"o","children":[)";
    for (int i = 0; i < depth; ++i) s += "]}";
    return s;
}
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
}  // namespace

// An object description nested `depth` deep, built as a document.
nlohmann::json NestedDocument(int depth) {
    nlohmann::json root = {{"name", "o"}};
    nlohmann::json* at = &root;
    for (int i = 1; i < depth; ++i) {
        (*at)["children"] = nlohmann::json::array({{{"name", "o"}}});
        at = &(*at)["children"][0];
    }
    return root;
}

// Deeply nested data is refused before anything is built; the limit itself builds.
TEST_F(BundleFormat, ObjectsNestedBeyondTheLimitAreRefused) {
    for (int depth : {kMaxObjectDepth + 1, 20000}) {
        for (auto kind : {BundleAssetKind::ObjectTemplate, BundleAssetKind::Scene}) {
            AssetBundleWriter w;
            std::string text = kind == BundleAssetKind::Scene ? R"({"roots":[)" + NestedObjects(depth) + "]}"
                                                               : NestedObjects(depth);
            w.Add(kind, "deep", Bytes(text));
            auto bytes = w.Build();
            BundleLoadReport report;
            EXPECT_FALSE(AssetBundle::LoadFromMemory(bytes.data(), bytes.size(), "b", {}, &report)) << depth;
            EXPECT_EQ(report.error.rfind("entry 'deep': ", 0), 0u) << report.error;
        }
        EXPECT_EQ(BuildObjectFromData(engine, NestedDocument(depth), nullptr, {}), nullptr) << depth;
    }
    GameObject* deepest = BuildObjectFromData(engine, NestedDocument(kMaxObjectDepth), nullptr, {});
    ASSERT_TRUE(deepest);
    AssetBundleWriter w;
    w.Add(BundleAssetKind::ObjectTemplate, "deep", Bytes(NestedObjects(64)));
    auto b = AssetBundle::LoadFromMemory(w.Build());
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->LoadAsset<ObjectTemplate>("deep")->Instantiate(engine));
}

// A dependency chain as long as a hostile manifest makes it is walked without recursion.
TEST_F(BundleFormat, ManifestWalksAVeryLongChainAndCycles) {
    AssetBundleManifest m;
    const int n = 200000;
    for (int i = 0; i < n; ++i) m.SetDirectDependencies("b" + std::to_string(i), {"b" + std::to_string(i + 1)});
    m.SetDirectDependencies("b" + std::to_string(n), {"b0"});  // and back to the start
    auto all = m.GetAllDependencies("b0");
    ASSERT_EQ(all.size(), static_cast<size_t>(n));
    EXPECT_EQ(all.front(), "b" + std::to_string(n));
    EXPECT_EQ(all.back(), "b1");
}
