/*
 * Rotates promotion entries through a banner object, changing to a newly chosen one every 15
 * seconds. Awake finds the child components, or destroys the object when there is no list; Start
 * begins the rotation. Each round ShowScrollingBanner picks an entry and stores its index, and
 * SetScrollingBanner displays it, counts the showing and rewires the button. Click looks the entry
 * up again by that index, which is kept per engine and so outlives a single banner.
 */
#include "vorn/sdk/banner_manager.h"

#include "promotion_choice.h"
#include "vorn/sdk/analytics_manager.h"
#include "vorn/sdk/interface_manager_vorn.h"
#include "vorn/sdk/sdk_manager_vorn.h"
#include "vorn/ui/button.h"

namespace vorn {
namespace {

constexpr double kRotationSeconds = 15;

struct BannerStatics {
    int32_t nowIndex = 0;
};

// Null without a manager or a list, or when the index is out of range, as a stored index may not
// fit the present list.
const ScrollingBannerStruct* EntryAt(SDKManager_Vorn* sdk, int32_t index) {
    if (!sdk || !sdk->scrollingBannerList || index < 0 ||
        index >= static_cast<int32_t>(sdk->scrollingBannerList->size()))
        return nullptr;
    return &(*sdk->scrollingBannerList)[static_cast<size_t>(index)];
}

// Null when the child is missing, so a template may lack parts; the users test before writing.
template <class T>
T* ChildComponent(Transform* root, const char* path) {
    Transform* t = root->Find(path);
    return t ? t->gameObject()->GetComponent<T>() : nullptr;
}

}  // namespace

int32_t& BannerManager::nowIndex() { return Engine::Current().State<BannerStatics>().nowIndex; }

void BannerManager::Awake() {
    SDKManager_Vorn* sdk = SDKManager_Vorn::Existing();
    ads_id = "CUSTOM_ICON_BANNER-" + (sdk ? sdk->kelo_ads_id_banner : std::string());
    if (!sdk || !sdk->scrollingBannerList || sdk->scrollingBannerList->empty()) {
        AnalyticsManager::SendEvent("banner_ads_show_failed", {{"failed_reason", "Data is null."}});
        // `hasData_` stays false, so a Start that still arrives does nothing.
        engine().Destroy(gameObject());
        return;
    }
    hasData_ = true;
    if (Transform* ios = transform()->Find("ios")) ios->gameObject()->SetActive(false);
    if (Transform* gp = transform()->Find("gp")) gp->gameObject()->SetActive(true);
    gameObject()->SetName("[Banner]");
    gif = ChildComponent<Image>(transform(), "gp/mask/gif");
    icon = ChildComponent<Image>(transform(), "gp/icon");
    text = ChildComponent<Text>(transform(), "gp/Text");
    AnalyticsManager::SendEvent("banner_ads_showed", {{"ads_id", ads_id}});
}

void BannerManager::Start() {
    if (!hasData_) return;
    gameObject()->SetName("[Banner]");  // again: an instance of a template is renamed after its creation
    Show();
}

void BannerManager::OnDisable() { rotation_.Stop(); }

void BannerManager::OnDestroy() { StopAllTasks(); }

void BannerManager::Show() {
    // Stops a rotation already running, so that repeated calls do not leave two of them changing
    // the banner.
    rotation_.Stop();
    rotation_ = StartTask(Rotation());
}

Task BannerManager::Rotation() {
    const WaitSeconds rotation{kRotationSeconds};  // named: no temporaries inside co_await (GCC 12)
    for (;;) {
        ShowScrollingBanner();
        co_await rotation;
    }
}

void BannerManager::ShowScrollingBanner() {
    SDKManager_Vorn* sdk = SDKManager_Vorn::Existing();
    if (!sdk || !sdk->scrollingBannerList) return;
    // An entry qualifies only with both image files present and at least one showing left.
    auto eligible = [](const ScrollingBannerStruct& e) { return e.icon_exist && e.gif_exist && e.leftFrequency > 0; };
    int chosen = ChooseLowestRank(
        *sdk->scrollingBannerList, eligible,
        {"SDKManage ScrollingBanner Start: ", "SDKManage ScrollingBanner: ", "SDKManage ScrollingBanner Random: "});
    if (chosen < 0) return;  // nothing qualifies yet: the banner keeps what it shows
    // Stored before the call below, which reads the entry through it, as Click does later.
    nowIndex() = chosen;
    SetScrollingBanner();
}

void BannerManager::SetScrollingBanner() {
    SDKManager_Vorn* sdk = SDKManager_Vorn::Existing();
    const int32_t index = nowIndex();
    ScrollingBannerStruct* e = const_cast<ScrollingBannerStruct*>(EntryAt(sdk, index));
    if (!e) return;
    const std::string dir = sdk->fileDir + "/scrollingBanner/";
    iconSprite_ = SDKManager_Vorn::LoadSprite(dir + e->icon_name, true, TextureWrapMode::Clamp);
    gifSprite_ = SDKManager_Vorn::LoadSprite(dir + e->gif_name, true, TextureWrapMode::Repeat);
    // The images take plain pointers, so the two sprite members have to hold the sprites for as
    // long as they are shown.
    if (icon) icon->sprite = iconSprite_.get();
    if (gif) gif->sprite = gifSprite_.get();
    if (text) text->text = e->app_name;
    Log::Info("SDKManage ScrollingBanner Play: " + e->gif_name);
    // Counts of 9999 and more are neither lowered nor saved, so such an entry does not run out. A
    // count of 3 at index 0 becomes 2 and is saved under "scrollingBannerLeftFrequency0".
    if (e->leftFrequency <= 9998) {
        --e->leftFrequency;
        engine().preferences().SetInt("scrollingBannerLeftFrequency" + std::to_string(index), e->leftFrequency);
    }
    if (Transform* gp = transform()->Find("gp"))
        if (auto* button = gp->gameObject()->GetComponent<Button>()) {
            // This runs on each rotation; without the removal, one click after four rounds would
            // be handled four times.
            button->onClick.RemoveAllListeners();
            Ref<BannerManager> self(this);
            button->onClick.AddListener([self] {
                // The reference is tested at the click, as the banner may be gone while the
                // listener remains.
                if (BannerManager* b = self.get()) b->Click();
            });
        }
    sdk->SendEvent("kelo_banner_gif_showed", PromotionEventName(e->gif_name, e->rank));
}

void BannerManager::Click() {
    SDKManager_Vorn* sdk = SDKManager_Vorn::Existing();
    // Takes the entry shown at the time of the click; when there is none, nothing is reported or
    // opened.
    const ScrollingBannerStruct* e = EntryAt(sdk, nowIndex());
    if (!e) return;
    sdk->SendEvent("banner_ads_clicked", ads_id);
    sdk->SendEvent("kelo_banner_gif_clicked", PromotionEventName(e->gif_name, e->rank));
    InterfaceManager_Vorn::showAppOverlay(e->gif_click_url);
}

}  // namespace vorn
