#pragma once
// The more-games button: every 5 seconds it spins, sparkles and shows the next
// icon of the promotion configuration's "more_games" list whose picture is
// loaded; a tap reports the click and opens the store page of the app on show
// with a referrer that names the icon. The index of the icon on show is kept
// in the preference "moregameicon", so the rotation continues after a restart.
//
// The component sits on the built-in template "[MoreGameButton]" with the
// children "BgImage" (ring), "FrontImage" (ring), "IconButton" (image with a
// button) and "particle" (at least three children with sparkle effects).
#include <cstdint>
#include <memory>
#include <string>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/gfx/material.h"
#include "vorn/ui/image.h"

namespace vorn {

class VORN_API MoreGameButton : public Component {
public:
    // A new button from the template "[MoreGameButton]" at local position 0 and
    // scale 1 under `parent` (null when the template is not registered).
    static MoreGameButton* ShowMoreGameBtn(Transform* parent = nullptr);
    // The store link of an icon: "market://details?id=" + store id + the
    // referrer naming the icon (its name before the first ".", "moregame" → "mg").
    static std::string StoreLink(const std::string& storeId, const std::string& iconName);

    std::shared_ptr<Material> material;  // set on the template; for "BgImage" and "IconButton"
    Ref<Image> m_bgImage, m_frontImage, m_childImage;
    Ref<GameObject> particle;
    std::string ads_id;
    int32_t m_iconIndex = -1;

    void Show();

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;

private:
    Task Rotation();
    void PlaySparkle();
    void Click();

    TaskHandle rotation_;
};

}  // namespace vorn
