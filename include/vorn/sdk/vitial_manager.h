#pragma once
// The own full-screen promotion ("vitial"): a video of a promoted app, then an
// end card with a close button and store links. It stands in for an ad when no
// advertising SDK ad is ready and behaves towards the caller like one: the
// callback receives true when the user closes it normally and false when
// nothing could be shown, and the interstitial or rewarded events are reported
// as for SDK ads. Which promotion is shown: the lowest rank among the entries
// with both files on disk and budget left, a uniform draw among equals.
//
// States: choosing; video preparing; video playing (the `closeleft` control
// appears after 5 s); end card (after a store click during the video, or when
// the video cannot be prepared); closed (the object is destroyed).
//
// The component sits on the built-in template "vitialCanvas": a screen canvas
// whose video image, end card image and `closeleft` call `GotoStore()`, and
// whose `btnClose` calls `OnClose()`.
#include <cstdint>
#include <functional>
#include <memory>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/gfx/render_texture.h"
#include "vorn/gfx/sprite.h"
#include "vorn/sdk/sdk_records.h"
#include "vorn/ui/image.h"
#include "vorn/video/video_player.h"

namespace vorn {

class VORN_API VitialManager : public Component {
public:
    // Shows a promotion for a placement of that type, or reports the show
    // failure "loaded_failed" and calls back with false when there is no
    // template or no promotion list. Called by the ads manager.
    static void CreateVitialAd(AdsType type, std::function<void(bool)> callBack);

    // ---- set on the template ----
    Ref<RawImage> videoImage;  // shows the video through a render texture
    Ref<VideoPlayer> videoPlayer;
    Ref<Image> adImage;            // end card picture
    Ref<RectTransform> ad;         // "ad" marker shown while the promotion runs
    Ref<RectTransform> btnClose;   // close button of the end card (inactive at first)
    Ref<RectTransform> closeleft;  // control shown 5 s into the video (inactive at first)

    // ---- run time ----
    AdsType adsType = AdsType::INTERSTITIAL;
    std::function<void(bool)> OnVitialAction;
    int32_t selectIndex = -1;
    bool isShowBanner = false;

    // Chooses the promotion and plays it, or shows the alert and closes with false.
    void ShowVitialAd();
    void StartPlayVideo();
    // The store link action: from the video it opens the store and turns to the
    // end card; from the end card it opens the store and closes.
    void GotoStore();
    // The end card's close action.
    void OnClose();
    void Close(bool ret);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    VitialStruct* Entry() const;
    void Prepared();
    void PrepareFailed(const std::string& reason);
    void ShowEndCard();
    Task CloseLeftAfterFiveSeconds();

    TaskHandle fiveSeconds_;
    std::shared_ptr<RenderTexture> renderTexture_;
    std::shared_ptr<Sprite> adSprite_;
    bool closed_ = false;
    bool inFiveSecondTask_ = false;
};

}  // namespace vorn
