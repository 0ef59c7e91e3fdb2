// A bundle file damaged on disk: the load logs the path and the reason, uses the
// packaged copy, and the next update downloads the installed copy again.
#include <gtest/gtest.h>

#include "support/bundle_fixture.h"
#include "support/content_fixture.h"
#include "vorn/assets/asset_bundle_manager_vorn.h"
#include "vorn/core/settings.h"
#include "vorn/gfx/text_asset.h"

using namespace vorn;
using namespace vorn::test;

namespace {

// Bundles built here differ in the text of their single "note" entry, so reading the note tells
// which copy was loaded.
std::string BundleText(const std::string& text) {
    AssetBundleWriter w;
    w.AddText("note", text);
    auto b = w.Build();
    return {b.begin(), b.end()};
}

struct DamagedBundle : ::testing::Test, ContentFixture {
    AssetBundle* LoadNow(const std::string& url) {
        AssetBundle* got = nullptr;
        bool failed = false;
        AssetBundleManager_Vorn::Instance()->LoadAsset(
            url, [&](AssetBundle* b) { got = b; }, [&](const std::string&) { failed = true; });
        RunUntil([&] { return got || failed; }, 2);
        return got;
    }
    std::string Note(AssetBundle* b) {
        return b && b->LoadAsset<TextAsset>("note") ? b->LoadAsset<TextAsset>("note")->text() : "<none>";
    }
};

}  // namespace

TEST_F(DamagedBundle, PackagedCopyServesAndTheNextUpdateReplacesTheInstalledOne) {
    const Files pack = {{"mainapp/page.bndl", BundleText("installed")}};
    PublishPack("mainapp", pack);
    Install("mainapp", pack);
    // The explicit length of 13 (4 letters and 9 escaped bytes) is needed because the data
    // contains zero bytes; without it the string would end at the first one, after 5 bytes.
    data.Write("mainapp/page.bndl", std::string("VBND\x01\x00\x00\x00\x01\x00\x00\x00\x2a", 13));  // damaged
    packaged.Write("mainapp/page.bndl", BundleText("packaged"));
    auto* dl = Start();
    auto* mgr = AssetBundleManager_Vorn::Instance();
    // Capturing must begin before the load, since the damage is logged while the bundle is being
    // read.
    LogCapture logs;
    EXPECT_EQ(Note(LoadNow("mainapp/page.bndl")), "packaged");
    EXPECT_TRUE(logs.Contains("mainapp/page.bndl: entry #1: unknown kind"));
    EXPECT_TRUE(logs.Contains("installed copy of mainapp/page.bndl is damaged"));
    EXPECT_TRUE(mgr->IsDamaged("mainapp/page.bndl"));

    Reports r;
    // The reports are attached before the update starts so that no event is missed.
    r.Attach(dl);
    dl->UpdateGame("mainapp", -1);
    ASSERT_TRUE(RunUntil([&] { return r.ended; }));
    EXPECT_EQ(r.log, (std::vector<std::string>{"complete:mainapp"}));
    EXPECT_EQ(server.RequestCount("/" + Root() + "mainapp/page.bndl"), 1);
    EXPECT_EQ(Read("mainapp/page.bndl"), BundleText("installed"));
    EXPECT_FALSE(mgr->IsDamaged("mainapp/page.bndl"));  // replaced: the installed copy is used again
    // Lets go of the bundle that was loaded from the packaged copy, so the next load reads the
    // replaced file.
    mgr->DisposeAsset("mainapp/page.bndl");
    EXPECT_EQ(Note(LoadNow("mainapp/page.bndl")), "installed");
}

// A bundle over the decode budget is refused with its reason but is not damaged.
TEST_F(DamagedBundle, OverTheDecodeBudgetIsARefusalNotDamage) {
    AssetBundleWriter w;
    w.AddTexture("big", SolidPng(64, 64));
    // The writer puts the file straight at this path, so the folder is made first.
    std::filesystem::create_directories(data / "mainapp");
    ASSERT_TRUE(w.WriteFile(data / "mainapp/big.bndl"));
    Start();
    // 64 x 64 is 4096 pixels, or 16384 bytes at four bytes each, which is more than 0.01 MB (about
    // 10000 bytes). The setting belongs to the engine, so it can be made only after Start.
    engine->settings().Set("bundle_decode_budget_mb", 0.01);
    LogCapture logs;
    EXPECT_FALSE(LoadNow("mainapp/big.bndl"));
    EXPECT_TRUE(logs.Contains("mainapp/big.bndl: entry 'big': 64 x 64 pixels exceed the decode budget"));
    EXPECT_FALSE(AssetBundleManager_Vorn::Instance()->IsDamaged("mainapp/big.bndl"));
    EXPECT_FALSE(logs.Contains("damaged"));
}
