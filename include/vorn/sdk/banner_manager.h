#pragma once
// The scrolling promotion banner: an app icon, a moving picture strip and the
// app's name, chosen every 15 seconds from the promotion configuration's
// scrolling banner list (lowest rank first, a uniform draw among equals,
// entries with both pictures on disk and budget left). A tap reports the click
// and asks the host to present the promoted app.
//
// The component sits on a banner object with the children "gp" (the face, with
// a button), "gp/icon" (image), "gp/mask/gif" (image inside a mask), "gp/Text"
// (text) and "ios" (an alternative face, always hidden). The built-in template
// "ScrollingBanner" is such an object.
#include <cstdint>
#include <memory>
#include <string>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/gfx/sprite.h"
#include "vorn/ui/image.h"
#include "vorn/ui/text.h"

namespace vorn {

class VORN_API BannerManager : public Component {
public:
    // Index into the scrolling banner list of the entry on show, shared by all
    // banners of the engine (initially 0).
    static int32_t& nowIndex();

    Ref<Image> gif, icon;
    Ref<Text> text;
    std::string ads_id;

    // Stops the running rotation and starts a new one (the first choice at once).
    void Show();
    // The choice of the entry to show (and showing it); nothing when no entry qualifies.
    void ShowScrollingBanner();
    // Shows the entry at nowIndex, spends one unit of its budget, binds the click.
    void SetScrollingBanner();

protected:
    void Awake() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    Task Rotation();
    void Click();

    TaskHandle rotation_;
    bool hasData_ = false;
    std::shared_ptr<Sprite> iconSprite_, gifSprite_;  // the sprites on show, owned here
};

}  // namespace vorn
