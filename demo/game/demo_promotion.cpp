#include "demo_promotion.h"

#include <algorithm>

#include "demo_ui.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/sdk/banner_manager.h"
#include "vorn/sdk/more_game_button.h"
#include "vorn/sdk/sdk_manager_vorn.h"
#include "vorn/sdk/vitial_manager.h"
#include "vorn/ui/button.h"
#include "vorn/ui/image.h"
#include "vorn/ui/text.h"

using namespace vorn;

namespace {

// Canvas units from the page's centre (the screen is 1080 x 1920, y up): the
// two corners beside the title and the strip between the outlines and the score.
constexpr Vector3 kMoreGamesAt{-430, 850, 0};
constexpr Vector3 kVideoButtonAt{435, 850, 0};
constexpr Vector3 kBannerAt{0, -758, 0};
constexpr float kBannerScale = 0.85f;

bool AnyIconLoaded(const SDKManager_Vorn& sdk) {
    return sdk.moregameList && std::any_of(sdk.moregameList->begin(), sdk.moregameList->end(),
                                           [](const MoregameStruct& e) { return e.sprite != nullptr; });
}

bool AnyBannerReady(const SDKManager_Vorn& sdk) {
    return sdk.scrollingBannerList && std::any_of(sdk.scrollingBannerList->begin(), sdk.scrollingBannerList->end(),
                                                  [](const ScrollingBannerStruct& e) {
                                                      return e.icon_exist && e.gif_exist && e.leftFrequency > 0;
                                                  });
}

bool AnyPromotionReady(const SDKManager_Vorn& sdk) {
    return sdk.vitialList && std::any_of(sdk.vitialList->begin(), sdk.vitialList->end(), [](const VitialStruct& e) {
               return e.image_exist && e.video_exist && e.leftFrequency > 0;
           });
}

// The banner's pictures are the game's to ask for (the SDK manager fetches the
// more-games icons and the full-screen promotion's files by itself).
Task AskForBannerPictures() {
    WaitUntil applied{[] {
        SDKManager_Vorn* sdk = SDKManager_Vorn::Existing();
        return sdk && sdk->scrollingBannerList;
    }};
    co_await applied;
    if (SDKManager_Vorn* sdk = SDKManager_Vorn::Existing()) sdk->StartDownLoadGPBanner();
}

class DemoPromotion : public Component {
protected:
    // Watches the SDK manager until every view is up: the configuration
    // arrives during the launch, the pictures one by one after it.
    void Update() override {
        SDKManager_Vorn* sdk = SDKManager_Vorn::Existing();
        if (done_ || !sdk) return;
        if (!moreGames_ && AnyIconLoaded(*sdk)) BuildMoreGames();
        if (!banner_ && AnyBannerReady(*sdk)) BuildBanner();
        if (!video_ && AnyPromotionReady(*sdk)) BuildVideoButton();
        done_ = moreGames_ && banner_ && video_;
    }

private:
    void BuildMoreGames() {
        moreGames_ = true;
        if (MoreGameButton* b = MoreGameButton::ShowMoreGameBtn(transform())) {
            b->transform()->SetLocalPosition(kMoreGamesAt);
            Log::Info("[GameLogic] more-games button shown");
        }
    }

    void BuildBanner() {
        banner_ = true;
        // Its first frame chooses the entry to show; every 15 s it chooses again.
        if (GameObject* go = engine().Instantiate("ScrollingBanner", transform())) {
            go->transform()->SetLocalPosition(kBannerAt);
            go->transform()->SetLocalScale({kBannerScale, kBannerScale, 1});
            Log::Info("[GameLogic] promotion banner shown");
        }
    }

    // The demo has no advertising network: the button opens the shell's own
    // full-screen promotion, which is what an ad placement gets when no ad is ready.
    void BuildVideoButton() {
        video_ = true;
        Engine& e = engine();
        GameObject* go =
            demo::Ui(e, "PromotionVideoButton", transform(), {kVideoButtonAt.x, kVideoButtonAt.y}, {150, 100});
        go->AddComponent<Image>()->color = {0.95f, 0.45f, 0.3f, 1};
        go->AddComponent<Button>()->onClick.AddListener([] {
            Log::Info("[GameLogic] opening the promotion video");
            VitialManager::CreateVitialAd(AdsType::INTERSTITIAL, [](bool closed) {
                Log::Info(std::string("[GameLogic] promotion ") + (closed ? "closed" : "not shown"));
            });
        });
        demo::Label(e, "Text", go->transform(), {0, 0}, {150, 100}, "\u25B6 Video", 34, Color::White());
    }

    bool done_ = false, moreGames_ = false, banner_ = false, video_ = false;
};

}  // namespace

namespace demo {

void StartPromotionDownloads(Engine& engine) { engine.StartTask(AskForBannerPictures()); }

void AddPromotionViews(Transform* page) { page->gameObject()->AddComponent<DemoPromotion>(); }

}  // namespace demo
