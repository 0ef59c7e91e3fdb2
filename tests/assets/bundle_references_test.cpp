// Assets of one bundle used by another: references "bundle:asset" resolve through the
// bundles the manager has loaded, and vorn-pack writes them for a pack's sources.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/bundle_fixture.h"
#include "support/temp_dir.h"
#include "vorn/assets/asset_bundle_manager_vorn.h"
#include "vorn/core/log.h"
#include "vorn/gfx/material.h"
#include "vorn/gfx/sprite.h"
#include "vorn/gfx/sprite_renderer.h"
#include "vorn/ui/image.h"

using namespace vorn;
using vorn::test::PackWriter;
using vorn::test::SolidPng;
using vorn::test::TempDir;

namespace {

// The directories are declared before the engine, so they are destroyed after it and the files
// outlast whatever still reads them. A test writes its packs first, then calls Start, which points
// the engine at both folders, and then LoadNow, which needs that engine.
struct BundleReferences : ::testing::Test {
    TempDir packaged, data;
    std::unique_ptr<Engine> engine;
    void SetUp() override { Log::SetConsoleEnabled(false); }
    AssetBundleManager_Vorn* Start() {
        engine = std::make_unique<Engine>();
        engine->app().streamingAssetsPath = packaged.path();
        engine->app().persistentDataPath = data.path();
        return AssetBundleManager_Vorn::Instance();
    }
    // Turns the callback load into a blocking one by running frames until either callback has
    // fired, with a limit of 2 on the wait. A null result means failure or timeout.
    AssetBundle* LoadNow(const std::string& url) {
        AssetBundle* got = nullptr;
        bool failed = false;
        AssetBundleManager_Vorn::Instance()->LoadAsset(
            url, [&](AssetBundle* b) { got = b; }, [&](const std::string&) { failed = true; });
        engine->RunUntil([&] { return got || failed; }, 2);
        return got;
    }
};

// The material names its texture as plain "white", which resolves inside this same bundle. The
// bundles that depend on it must use the "bundle:asset" form instead.
AssetBundleWriter CommonBundle() {
    AssetBundleWriter w;
    w.AddTexture("white", SolidPng(4, 4, 255, 255, 255));
    w.AddSprite("white_sprite", "white", 0, 0, 4, 4);
    w.AddMaterial("glow", {{"shader", "UI/Default"}, {"textures", {{"_MainTex", "white"}}}});
    return w;
}

// Puts the two strings into the fields unchanged, so one function serves both for ready references
// such as "comm.bndl:white_sprite" and for plain names that the pack tool has to turn into
// references.
nlohmann::json PageTemplate(const std::string& sprite, const std::string& material) {
    return {
        {"name", "Page"},
        {"components", {{{"type", "Image"}, {"fields", {{"sprite", sprite}}}}}},
        {"children",
         {{{"name", "Glow"}, {"components", {{{"type", "SpriteRenderer"}, {"fields", {{"material", material}}}}}}}}}};
}

}  // namespace

TEST_F(BundleReferences, TemplatesSpritesAndMaterialsUseTheAssetsOfLoadedDependencies) {
    PackWriter main{packaged.path(), "mainapp", {}};
    main.Bundle("comm.bndl", {}, CommonBundle());
    AssetBundleWriter page;
    // Both spellings of a reference are covered: the sprite gives the bundle name alone, the
    // material puts the pack name in front of it.
    page.AddObjectTemplate("Page", PageTemplate("comm.bndl:white_sprite", "mainapp/comm.bndl:glow"));
    page.AddSprite("corner", "comm.bndl:white", 0, 0, 2, 2);
    page.AddMaterial("tinted", {{"textures", {{"_MainTex", "comm.bndl:white"}}}});
    // The dependency list is what brings comm.bndl in with the page. The test never loads it
    // itself, and still finds it through GetAssetBundle further down.
    main.Bundle("page.bndl", {"comm.bndl"}, page);
    main.Manifest();
    // Another pack's "comm.bndl" reference is served by the main pack's common bundle.
    PackWriter level{packaged.path(), "level3", {}};
    AssetBundleWriter levelPage;
    // CommonBundle has no "missing" material, so one field of this template resolves and the other
    // cannot.
    levelPage.AddObjectTemplate("Page", PageTemplate("comm.bndl:white_sprite", "comm.bndl:missing"));
    level.Bundle("page.bndl", {"comm.bndl"}, levelPage);
    level.Manifest();

    Start();
    AssetBundle* b = LoadNow("mainapp/page.bndl");
    ASSERT_TRUE(b);
    AssetBundle* comm = AssetBundleManager_Vorn::Instance()->GetAssetBundle("mainapp/comm.bndl");
    ASSERT_TRUE(comm);
    GameObject* go = b->LoadAsset<ObjectTemplate>("Page")->Instantiate(*engine);
    ASSERT_TRUE(go);
    // Comparing pointers proves that the page shares the very objects of comm.bndl; an equal copy
    // would not pass.
    EXPECT_EQ(go->GetComponent<Image>()->sprite.get(), comm->LoadAsset<Sprite>("white_sprite"));
    EXPECT_EQ(go->transform()->Find("Glow")->gameObject()->GetComponent<SpriteRenderer>()->sharedMaterial(),
              comm->LoadAsset<Material>("glow"));
    ASSERT_TRUE(b->LoadAsset<Sprite>("corner"));
    EXPECT_EQ(b->LoadAsset<Sprite>("corner")->texture(), comm->LoadAsset<Texture2D>("white"));
    EXPECT_EQ(b->LoadAsset<Material>("tinted")->GetTexture("_MainTex"), comm->LoadAsset<Texture2D>("white"));

    AssetBundle* lb = LoadNow("level3/page.bndl");
    ASSERT_TRUE(lb);
    // The capture starts after the bundle has loaded, so the message checked below comes from
    // using the template and not from loading the file.
    LogCapture logs;
    GameObject* lgo = lb->LoadAsset<ObjectTemplate>("Page")->Instantiate(*engine);
    EXPECT_EQ(lgo->GetComponent<Image>()->sprite.get(), comm->LoadAsset<Sprite>("white_sprite"));
    EXPECT_TRUE(logs.Contains("bad value for SpriteRenderer.material"));  // no such asset: skipped, logged
}

// vorn-pack writes a reference where a template or material of one bundle names an asset
// of a bundle it depends on; the shell then resolves it.
TEST_F(BundleReferences, PackToolWritesReferencesToDependencies) {
    TempDir src;
    // The picture is built once for its bytes and once for its length, which relies on SolidPng
    // giving equal output for equal arguments. The temporaries live until the whole statement
    // ends, so the data pointer stays valid while the string is copied.
    src.Write("comm.bndl/white.png",
              std::string(reinterpret_cast<const char*>(SolidPng(4, 4).data()), SolidPng(4, 4).size()));
    src.Write("page.bndl/bundle.json", R"({"dependencies": ["comm.bndl"]})");
    // Neither name carries a bundle prefix. "tinted" is a source of page.bndl itself, while
    // "white_sprite" has to come from the white.png of comm.bndl, so the tool must tell the two
    // cases apart.
    src.Write("page.bndl/Page.prefab.json", PageTemplate("white_sprite", "tinted").dump());
    src.Write("page.bndl/tinted.mat.json", R"({"textures": {"_MainTex": "white"}})");
    // The text is deliberately the same word as the texture's name, to show that a field which
    // holds no asset is not rewritten.
    src.Write("page.bndl/Label.prefab.json",
              R"({"name": "Label", "components": [{"type": "Text", "fields": {"text": "white"}}]})");
    const std::string tool = std::string(VORN_TEST_BINARY_DIR) + "/tools/vorn-pack";
    const std::string cmd = tool + " bundle " + src.path() + " " + packaged.path() + "/mainapp > /dev/null 2>&1";
    // The later checks read what the tool wrote, so a non-zero exit status ends the test here.
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    Start();
    AssetBundle* b = LoadNow("mainapp/page.bndl");
    ASSERT_TRUE(b);
    AssetBundle* comm = AssetBundleManager_Vorn::Instance()->GetAssetBundle("mainapp/comm.bndl");
    ASSERT_TRUE(comm);
    // Reads the stored template data rather than a built object, which shows that the reference
    // was written at packing time.
    EXPECT_EQ(b->LoadAsset<ObjectTemplate>("Page")->data()["components"][0]["fields"]["sprite"],
              "comm.bndl:white_sprite");
    GameObject* go = b->LoadAsset<ObjectTemplate>("Page")->Instantiate(*engine);
    EXPECT_EQ(go->GetComponent<Image>()->sprite.get(), comm->LoadAsset<Sprite>("white_sprite"));
    EXPECT_EQ(b->LoadAsset<Material>("tinted")->GetTexture("_MainTex"), comm->LoadAsset<Texture2D>("white"));
    // Its own assets and a Text's text stay as written.
    EXPECT_EQ(b->LoadAsset<ObjectTemplate>("Page")->data()["children"][0]["components"][0]["fields"]["material"],
              "tinted");
    EXPECT_EQ(b->LoadAsset<ObjectTemplate>("Label")->data()["components"][0]["fields"]["text"], "white");
}
