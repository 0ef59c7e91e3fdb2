/*
 * Shows one promotion as a full-screen view: a looping video first, then a still end card, with
 * the result handed to the caller's callback. CreateVitialAd builds the view from a template and
 * starts it; ShowVitialAd picks an entry from the SDK manager's list, and StartPlayVideo prepares
 * its video. Preparation ends in Prepared, which plays the video, or in PrepareFailed, which goes
 * straight to the end card. GotoStore leads from video to end card, and on its second use closes
 * the view. Close runs its steps once, guarded by closed_, and selectIndex ties the later steps to
 * the chosen entry.
 */
#include "vorn/sdk/vitial_manager.h"

#include <algorithm>

#include "promotion_choice.h"
#include "ui_place.h"
#include "vorn/common/util_vorn.h"
#include "vorn/gamekit/audio_manager_vorn.h"
#include "vorn/sdk/interface_manager_vorn.h"
#include "vorn/sdk/sdk_manager_vorn.h"

namespace vorn {
namespace {

bool IsIos() { return Engine::Current().app().platform == RuntimePlatform::IPhonePlayer; }

// Sets both volumes alike: 0 when the video starts, 1 on closing if the sound setting is on.
void SetSoundVolumes(float v) {
    AudioManager_Vorn* audio = AudioManager_Vorn::Instance_Vorn();
    audio->set_volume_Vorn(v);
    audio->set_bgMusicVolume(v);
}

}  // namespace

void VitialManager::CreateVitialAd(AdsType type, std::function<void(bool)> callBack) {
    Engine& engine = Engine::Current();
    SDKManager_Vorn* sdk = SDKManager_Vorn::Existing();
    if (engine.HasTemplate("vitialCanvas") && sdk && sdk->vitialList) {
        GameObject* go = engine.Instantiate("vitialCanvas");
        if (VitialManager* vm = go ? go->GetComponent<VitialManager>() : nullptr) {
            // Type and callback must be in place before ShowVitialAd, which can find nothing to
            // show and close, reporting with both, inside that same call.
            vm->adsType = type;
            vm->OnVitialAction = std::move(callBack);
            vm->ShowVitialAd();
            return;
        }
        // An instance without the component cannot report anything itself, so it is removed and
        // the failure path below answers the caller.
        if (go) engine.Destroy(go);
    }
    // Fetched again through Instance() because Existing() may have given null above, and the event
    // below needs a manager.
    sdk = SDKManager_Vorn::Instance();
    if (type == AdsType::REWARDED)
        sdk->SendEvent("reward_ads_show_failed", sdk->kelo_ads_id, "loaded_failed");
    else if (type == AdsType::INTERSTITIAL)
        sdk->SendEvent("interstitial_ads_show_failed", sdk->kelo_ads_id, "loaded_failed");
    if (callBack) callBack(false);
}

// 1. Fit the video to the screen.
void VitialManager::Awake() {
    const AppInfo& app = engine().app();
    // Height over width, so landscape screens give less than 1: 1024x768 gives 0.75 and scale
    // 1.35, 1920x1080 gives about 0.56 and keeps 1.1, 2400x1080 gives 0.45 and 1.3. An unknown
    // width gives 0 and takes the wide-screen branch.
    const float r =
        app.screenWidth > 0 ? static_cast<float>(app.screenHeight) / static_cast<float>(app.screenWidth) : 0;
    float scale = 1.1f;
    if (r > 0.66f) {
        scale = 1.35f;
    } else if (r < 0.5f) {
        scale = 1.3f;
        if (IsIos() && ad) PlaceAnchored(ad.get(), {55, -55});
    }
    if (videoImage) videoImage->transform()->SetLocalScale({scale, scale, 1});
}

// The banner comes back only if this view hid it. Existing() is used so that tearing down the view
// does not create a manager just for that.
void VitialManager::OnDestroy() {
    StopAllTasks();
    if (renderTexture_) RenderTexture::ReleaseTemporary(renderTexture_);
    if (isShowBanner)
        if (SDKManager_Vorn* sdk = SDKManager_Vorn::Existing()) sdk->ShowBanner();
}

// Looks the entry up anew on each call instead of keeping a pointer, which a change to the list
// could leave dangling. The result points into the list itself, so a write through it changes the
// shared entry. Null means no manager, no list or an index out of range, including the negative
// one for no choice.
VitialStruct* VitialManager::Entry() const {
    SDKManager_Vorn* sdk = SDKManager_Vorn::Existing();
    if (!sdk || !sdk->vitialList || selectIndex < 0 || selectIndex >= static_cast<int32_t>(sdk->vitialList->size()))
        return nullptr;
    return &(*sdk->vitialList)[static_cast<size_t>(selectIndex)];
}

// 3. Choose a promotion.
void VitialManager::ShowVitialAd() {
    SDKManager_Vorn* sdk = SDKManager_Vorn::Instance();
    if (sdk->isShowBanner) {
        // Remembered so that OnDestroy knows to show the banner again.
        isShowBanner = true;
        sdk->HideBanner();
    }
    // An entry needs both of its files, since the end card follows the video, and at least one
    // showing left.
    auto eligible = [](const VitialStruct& e) { return e.image_exist && e.video_exist && e.leftFrequency > 0; };
    static const std::vector<VitialStruct> none;
    selectIndex =
        ChooseLowestRank(sdk->vitialList ? *sdk->vitialList : none, eligible,
                         {"SDKManage Video list Start: ", "SDKManage Video list: ", "SDKManage Video Random: "});
    if (selectIndex >= 0) {
        StartPlayVideo();
        return;
    }
    InterfaceManager_Vorn::popAlertDialog(Util_Vorn::IsChinese() ? "广告加载失败，请稍后再试。"
                                                                 : "Ad failed to load, please try again later.");
    // Ends in the callback with false and destroys the view, so nothing may touch it afterwards.
    Close(false);
}

// 4. Play the chosen promotion.
void VitialManager::StartPlayVideo() {
    SDKManager_Vorn* sdk = SDKManager_Vorn::Instance();
    VitialStruct* e = Entry();
    if (!e) return;
    // A provisional size: the video's real dimensions are known once it is prepared, and Prepared
    // resizes the texture then.
    renderTexture_ = RenderTexture::GetTemporary(128, 128, 16);
    // The end card, at its native size scaled to fit the promotion's rectangle.
    adSprite_ = SDKManager_Vorn::LoadSprite(sdk->fileDir + "/vitial/" + e->image_name, true, TextureWrapMode::Clamp);
    if (Image* img = adImage.get()) {
        img->sprite = adSprite_.get();
        if (adSprite_ && img->rectTransform()) {
            const Rect sr = adSprite_->rect();
            img->rectTransform()->sizeDelta = {sr.width, sr.height};
            const Rect own = rectTransform() ? rectTransform()->rect() : Rect{};
            // Without this check an empty sprite would divide by zero and an empty view would
            // scale the card to nothing.
            if (sr.width > 0 && sr.height > 0 && own.width > 0 && own.height > 0) {
                // The smaller ratio keeps the whole card visible: a 1000x500 card in an 800x600
                // view gets min(0.8, 1.2) = 0.8 and is drawn at 800x400.
                const float s = std::min(own.width / sr.width, own.height / sr.height);
                img->transform()->SetLocalScale({s, s, 1});
            }
        }
    }
    if (VideoPlayer* vp = videoPlayer.get()) {
        vp->url = sdk->fileDir + "/vitial/" + e->video_name;
        Log::Info("SDKManage Video Play: " + vp->url);
        if (videoImage) videoImage->texture = renderTexture_.get();
        vp->targetTexture = renderTexture_;
        vp->isLooping = false;
        // The player's handlers may fire after the view is gone, so they hold a Ref and test it
        // before use.
        Ref<VitialManager> self(this);
        vp->prepareCompleted.Add([self](VideoPlayer*) {
            if (VitialManager* m = self.get()) m->Prepared();
        });
        // 5. The video repeats until the user acts.
        vp->loopPointReached.Add([self](VideoPlayer* p) {
            if (self) p->Play();
        });
        vp->errorReceived.Add([self](VideoPlayer* p, const std::string& reason) {
            // Errors after preparation are ignored here; the end card replaces the video only when
            // it could not be prepared at all.
            if (VitialManager* m = self.get(); m && !p->isPrepared()) m->PrepareFailed(reason);
        });
        // Called after the handlers are attached, so that no outcome can be missed.
        vp->Prepare();
    }
    // 6. Reported at once, without waiting for the video.
    if (adsType == AdsType::REWARDED)
        sdk->SendEvent("reward_ads_showed", sdk->kelo_ads_id);
    else if (adsType == AdsType::INTERSTITIAL)
        sdk->SendEvent("interstitial_ads_showed", sdk->kelo_ads_id);
    sdk->SendEvent("kelo_vitial_video_showed", PromotionEventName(e->video_name, e->rank));
}

void VitialManager::Prepared() {
    VitialStruct* e = Entry();
    VideoPlayer* vp = videoPlayer.get();
    // The view may have been closed while the video was still preparing; starting it then would
    // mute the sound with no later Close to restore it.
    if (!e || !vp || closed_) return;
    if (ad) ad->gameObject()->SetActive(true);
    renderTexture_->SetSize(vp->width(), vp->height());
    if (RawImage* vi = videoImage.get()) {
        if (vi->rectTransform())
            vi->rectTransform()->sizeDelta = {static_cast<float>(vp->width()), static_cast<float>(vp->height())};
        vi->color = Color::White();
    }
    // Kept transparent behind the scenes until GotoStore or PrepareFailed turns it white.
    if (adImage) adImage->color = {1, 1, 1, 0};
    vp->Play();
    // Values from 9999 up are not counted down. Others drop by one per video actually started, so
    // 3 becomes 2 and is stored under the entry's list position; at 0 ShowVitialAd no longer
    // considers the entry. A failed preparation costs no showing.
    if (e->leftFrequency <= 9998) {
        --e->leftFrequency;
        engine().preferences().SetInt("vitialLeftFrequency" + std::to_string(selectIndex), e->leftFrequency);
    }
    SetSoundVolumes(0);
    // The handle is kept so that GotoStore can cancel the wait.
    fiveSeconds_ = StartTask(CloseLeftAfterFiveSeconds());
}

Task VitialManager::CloseLeftAfterFiveSeconds() {
    // Shown before the wait begins; GotoStore closes it under the same pre_order condition.
    if (VitialStruct* e = Entry(); e && IsIos() && e->pre_order == "0")
        InterfaceManager_Vorn::showAppClip(e->video_click_url);
    const WaitSeconds fiveSeconds{5};  // named: no temporaries inside co_await (GCC 12)
    co_await fiveSeconds;
    if (closeleft) closeleft->gameObject()->SetActive(true);
    // On iOS the store step follows by itself after the wait; elsewhere it needs a call from
    // outside this task.
    if (IsIos()) {
        inFiveSecondTask_ = true;  // GotoStore must not stop the task it runs in
        GotoStore();
        inFiveSecondTask_ = false;
    }
}

// A video that cannot be prepared: the end card with its close button, so the
// promotion can still be closed (and is reported as closed when it is).
void VitialManager::PrepareFailed(const std::string& reason) {
    if (closed_) return;
    Log::Warning("SDKManage Video Prepare fail: " + reason);
    if (videoPlayer) videoPlayer->gameObject()->SetActive(false);
    if (adImage) adImage->color = Color::White();
    if (ad) ad->gameObject()->SetActive(true);
    // Activates btnClose, so the next GotoStore counts as a click on the image, not on the video.
    ShowEndCard();
    if (VitialStruct* e = Entry())
        SDKManager_Vorn::Instance()->SendEvent("kelo_vitial_image_showed", PromotionEventName(e->image_name, e->rank));
}

void VitialManager::ShowEndCard() {
    if (adImage) {
        // Under the end card, keeping their size on screen (the card is scaled to fit).
        Transform* card = adImage->transform();
        auto moveUnderCard = [card](RectTransform* rt, Vector2 anchored) {
            // Both scales are read before SetParent, which keeps the local values and so changes
            // the world scale. With a world scale of 1 under a card scaled 0.8, the new local
            // scale is 1.25, and 1.25 x 0.8 is 1 again. A zero card scale falls back to 1.
            const Vector3 world = rt->lossyScale(), under = card->lossyScale();
            rt->SetParent(card, false);
            rt->SetLocalScale({under.x != 0 ? world.x / under.x : 1, under.y != 0 ? world.y / under.y : 1, 1});
            // Must follow SetParent, because the position is worked out from the new parent's
            // pivot and size.
            PlaceAnchored(rt, anchored);
        };
        if (btnClose) moveUnderCard(btnClose.get(), {-60, -60});
        if (ad) moveUnderCard(ad.get(), {-1, 1});
    }
    if (closeleft)
        if (auto* img = closeleft->gameObject()->GetComponent<Image>()) img->SetEnabled(false);
    // The active button is also the sign by which GotoStore knows that the end card is up.
    if (btnClose) btnClose->gameObject()->SetActive(true);
}

// 5. The store link action.
void VitialManager::GotoStore() {
    VitialStruct* e = Entry();
    if (!e || closed_) return;
    SDKManager_Vorn* sdk = SDKManager_Vorn::Instance();
    // A wait left running would, on iOS, call GotoStore a second time with the end card already
    // up, opening the image link and closing the view unasked.
    if (!inFiveSecondTask_) fiveSeconds_.Stop();
    if (adImage) adImage->color = Color::White();
    Log::Info("SDKManage Video GotoStore: " + e->store_id);
    if (VideoPlayer* vp = videoPlayer.get()) {
        vp->Stop();
        vp->gameObject()->SetActive(false);
    }
    // Second stage: the end card is showing, so the image link is opened and the promotion ends as
    // a success.
    if (btnClose && btnClose->gameObject()->activeSelf()) {
        InterfaceManager_Vorn::openApplicationMarket(e->image_click_url);
        sdk->SendEvent("kelo_vitial_image_clicked", PromotionEventName(e->image_name, e->rank));
        Close(true);
        return;
    }
    if (IsIos()) {
        if (e->pre_order == "0") InterfaceManager_Vorn::closeAppClip();
        InterfaceManager_Vorn::showAppOverlay(e->video_click_url);
    } else {
        InterfaceManager_Vorn::openApplicationMarket(e->video_click_url);
    }
    const std::string video = PromotionEventName(e->video_name, e->rank);
    sdk->SendEvent("kelo_vitial_video_clicked", video);
    sdk->SendEvent("kelo_vitial_video_closed", video);
    sdk->SendEvent("kelo_vitial_image_showed", PromotionEventName(e->image_name, e->rank));
    ShowEndCard();
    if (adsType == AdsType::REWARDED)
        sdk->SendEvent("reward_ads_clicked", sdk->kelo_ads_id);
    else if (adsType == AdsType::INTERSTITIAL)
        sdk->SendEvent("interstitial_ads_clicked", sdk->kelo_ads_id);
}

void VitialManager::OnClose() {
    if (closed_) return;
    // Reported here and not in Close, since GotoStore also closes the view but reports a click
    // instead.
    if (VitialStruct* e = Entry())
        SDKManager_Vorn::Instance()->SendEvent("kelo_vitial_image_closed", PromotionEventName(e->image_name, e->rank));
    Close(true);
}

// 6. Close: report, call back, restore the sound when it is on, go away.
void VitialManager::Close(bool ret) {
    if (closed_) return;
    // Set before the callback runs, so a Close made from inside it returns at once.
    closed_ = true;
    SDKManager_Vorn* sdk = SDKManager_Vorn::Instance();
    if (ret) {
        if (adsType == AdsType::INTERSTITIAL) {
            sdk->SendEvent("interstitial_ads_closed", sdk->kelo_ads_id, "");
        } else if (adsType == AdsType::REWARDED) {
            // Set ahead of the callback, which can therefore already see the reward as received.
            sdk->applovin.receiveReward = true;
            sdk->SendEvent("reward_ads_closed", sdk->kelo_ads_id, "");
        }
    } else {
        if (adsType == AdsType::INTERSTITIAL)
            sdk->SendEvent("interstitial_ads_show_failed", sdk->kelo_ads_id, "");
        else if (adsType == AdsType::REWARDED)
            sdk->SendEvent("reward_ads_show_failed", sdk->kelo_ads_id, "");
    }
    if (OnVitialAction) {
        // Moved out and cleared first, so the callback runs at most once and does not depend on
        // the member while it runs.
        auto action = std::move(OnVitialAction);
        OnVitialAction = nullptr;
        action(ret);
    }
    if (Util_Vorn::gGetAudioIsOn()) SetSoundVolumes(1);
    // Comes last, as OnDestroy then gives back the texture and the banner.
    engine().Destroy(gameObject());
}

}  // namespace vorn
