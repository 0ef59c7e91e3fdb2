// Plain built-in layouts of the promotion views; games bring their own artwork
// by registering templates of the same names first.
#include "vorn/sdk/promotion_templates.h"

#include "ui_place.h"
#include "vorn/gamekit/particle2d_ugui.h"
#include "vorn/sdk/banner_manager.h"
#include "vorn/sdk/more_game_button.h"
#include "vorn/sdk/vitial_manager.h"
#include "vorn/ui/button.h"
#include "vorn/ui/canvas.h"
#include "vorn/ui/scroll_rect.h"
#include "vorn/ui/text.h"

namespace vorn {
namespace {

// The one `anchor` serves as both anchor corners and as pivot: {0, 1} pins the object's top left
// corner to that of its parent, and the default centres it.
GameObject* Rect(Engine& e, const char* name, Transform* parent, Vector2 size, Vector2 anchor = {0.5f, 0.5f}) {
    GameObject* go = e.CreateObject(name, parent, true);
    RectTransform* rt = go->rectTransform();
    rt->sizeDelta = size;
    rt->anchorMin = rt->anchorMax = rt->pivot = anchor;
    return go;
}

Image* AddImage(GameObject* go, Color color) {
    auto* img = go->AddComponent<Image>();
    img->color = color;
    return img;
}

// Labels ignore raycasts, so a tap on the text reaches the button under it.
Text* AddLabel(Engine& e, const char* name, Transform* parent, Vector2 size, const char* s, int fontSize) {
    auto* t = Rect(e, name, parent, size)->AddComponent<Text>();
    t->text = s;
    t->fontSize = fontSize;
    t->raycastTarget = false;
    return t;
}

// Reuses a button already on the object, so several calls add listeners to the same one. The
// target is held through a checked reference, and a click after its destruction does nothing.
template <class C>
void OnClick(GameObject* go, C* target, void (C::*action)()) {
    auto* b = go->GetComponent<Button>() ? go->GetComponent<Button>() : go->AddComponent<Button>();
    Ref<C> ref(target);
    b->onClick.AddListener([ref, action] {
        if (C* c = ref.get()) (c->*action)();
    });
}

GameObject* BuildVitialCanvas(Engine& e, Transform* parent) {
    // The screen size is read once, when the view is built; the background and card keep it.
    const Vector2 screen{static_cast<float>(e.app().screenWidth), static_cast<float>(e.app().screenHeight)};
    GameObject* root = Rect(e, "vitialCanvas", parent, screen);
    root->SetActive(false);  // references first, then the component's calls
    root->AddComponent<Canvas>()->sortingOrder = 1000;
    root->AddComponent<GraphicRaycaster>();
    AddImage(Rect(e, "bg", root->transform(), screen), {0, 0, 0, 1});  // covers and blocks the game
    GameObject* card = Rect(e, "adImage", root->transform(), screen);
    AddImage(card, Color::White());
    GameObject* video = Rect(e, "videoImage", root->transform(), {128, 128});
    auto* raw = video->AddComponent<RawImage>();
    raw->color = {1, 1, 1, 0};  // shown once the video is prepared
    auto* player = video->AddComponent<VideoPlayer>();
    GameObject* ad = Rect(e, "ad", root->transform(), {60, 30}, {0, 1});
    PlaceAnchored(ad->rectTransform(), {8, -8});
    AddImage(ad, {0, 0, 0, 0.5f})->raycastTarget = false;
    // Local positions count from the parent's pivot, here its top left corner, so half of 60 by 30
    // puts the label in the middle: {30, -15}.
    AddLabel(e, "Text", ad->transform(), {60, 30}, "AD", 18)->transform()->SetLocalPosition({30, -15, 0});
    ad->SetActive(false);
    GameObject* closeleft = Rect(e, "closeleft", root->transform(), {80, 80}, {0, 1});
    PlaceAnchored(closeleft->rectTransform(), {40, -40});
    AddImage(closeleft, {1, 1, 1, 0.8f});
    AddLabel(e, "Text", closeleft->transform(), {80, 80}, "×", 48)->transform()->SetLocalPosition({40, -40, 0});
    closeleft->SetActive(false);
    GameObject* close = Rect(e, "btnClose", root->transform(), {80, 80}, {1, 1});
    PlaceAnchored(close->rectTransform(), {-60, -60});
    AddImage(close, {1, 1, 1, 0.9f});
    // This parent's pivot is its top right corner, so the centre of the 80 by 80 button lies at
    // -40 in x as well as in y.
    AddLabel(e, "Text", close->transform(), {80, 80}, "×", 48)->transform()->SetLocalPosition({-40, -40, 0});
    close->SetActive(false);

    // Added while the root is inactive, so its references below are filled in before activation at
    // the end.
    auto* vm = root->AddComponent<VitialManager>();
    vm->videoImage = raw;
    vm->videoPlayer = player;
    vm->adImage = card->GetComponent<Image>();
    vm->ad = ad->rectTransform();
    vm->btnClose = close->rectTransform();
    vm->closeleft = closeleft->rectTransform();
    // Video, card and closeleft all lead to GotoStore; btnClose is the only one wired to OnClose.
    OnClick(video, vm, &VitialManager::GotoStore);
    OnClick(card, vm, &VitialManager::GotoStore);
    OnClick(closeleft, vm, &VitialManager::GotoStore);
    OnClick(close, vm, &VitialManager::OnClose);
    root->SetActive(true);
    return root;
}

// The child names BgImage, FrontImage, IconButton and particle are the ones MoreGameButton::Awake
// looks up; a renamed child would be treated as absent.
GameObject* BuildMoreGameButton(Engine& e, Transform* parent) {
    GameObject* root = Rect(e, "[MoreGameButton]", parent, {160, 160});
    root->SetActive(false);
    // The two rings ignore raycasts, which leaves the icon as the part that takes taps.
    AddImage(Rect(e, "BgImage", root->transform(), {160, 160}), Color::White())->raycastTarget = false;
    AddImage(Rect(e, "FrontImage", root->transform(), {150, 150}), Color::White())->raycastTarget = false;
    GameObject* icon = Rect(e, "IconButton", root->transform(), {120, 120});
    AddImage(icon, Color::White());
    // Placed on the icon because MoreGameButton::Start looks for the button there, not on the
    // root.
    icon->AddComponent<Button>();
    GameObject* particle = Rect(e, "particle", root->transform(), {160, 160});
    // Sparkles without artwork of their own (a game's template brings the effects).
    for (const char* n : {"spark1", "spark2", "spark3"}) {
        // Three sparks match the three children PlaySparkle goes through; a fourth would not be
        // played.
        auto* spark = Rect(e, n, particle->transform(), {160, 160})->AddComponent<Particle2DUGUI>();
        // Playback is left to PlaySparkle, once per icon change.
        spark->playOnAwake = false;
        spark->raycastTarget = false;  // taps go to the icon below
    }
    root->AddComponent<MoreGameButton>();
    // Activated only after all children exist, since Awake and Show work on them.
    root->SetActive(true);
    return root;
}

// The 640 wide bar runs from -320 to 320 around its centre. The icon covers -312 to -200, the mask
// -200 to 160 and the label 170 to 310, so a change to one width or position has to be matched in
// its neighbours.
GameObject* BuildScrollingBanner(Engine& e, Transform* parent) {
    GameObject* root = Rect(e, "ScrollingBanner", parent, {640, 128});
    root->SetActive(false);
    GameObject* gp = Rect(e, "gp", root->transform(), {640, 128});
    AddImage(gp, {1, 1, 1, 1});
    gp->AddComponent<Button>();
    GameObject* iconObj = Rect(e, "icon", gp->transform(), {112, 112});
    iconObj->transform()->SetLocalPosition({-256, 0, 0});
    AddImage(iconObj, Color::White())->raycastTarget = false;
    GameObject* mask = Rect(e, "mask", gp->transform(), {360, 112});
    mask->transform()->SetLocalPosition({-20, 0, 0});
    // At 720 the strip is twice as wide as the mask's 360, which leaves a part outside the view to
    // scroll in. Its pivot is at the left edge, so its position names that edge.
    GameObject* strip = Rect(e, "gif", mask->transform(), {720, 112}, {0, 0.5f});
    strip->transform()->SetLocalPosition({-180, 0, 0});  // its left edge at the mask's
    AddImage(strip, Color::White())->raycastTarget = false;
    // Clips the strip to the mask's 360 by 112 area; the rest of it would otherwise cover the
    // label.
    mask->AddComponent<RectMask2D>();
    auto* scroll = mask->AddComponent<ScrollRect>();
    scroll->content = strip->rectTransform();
    scroll->autoScrollSpeed = {-40, 0};
    scroll->loop = true;
    Text* name = AddLabel(e, "Text", gp->transform(), {140, 112}, "", 24);
    name->transform()->SetLocalPosition({240, 0, 0});
    name->color = {0.1f, 0.1f, 0.1f, 1};
    Rect(e, "ios", root->transform(), {640, 128});
    // Comes after the children and before activation, as in the other two builders.
    root->AddComponent<BannerManager>();
    root->SetActive(true);
    return root;
}

}  // namespace

// Each name is checked on its own, so a game can replace one view and keep the built-in form of
// the others. A second call registers nothing more.
void RegisterPromotionTemplates(Engine& engine) {
    if (!engine.HasTemplate("vitialCanvas")) engine.RegisterTemplate("vitialCanvas", BuildVitialCanvas);
    if (!engine.HasTemplate("[MoreGameButton]")) engine.RegisterTemplate("[MoreGameButton]", BuildMoreGameButton);
    if (!engine.HasTemplate("ScrollingBanner")) engine.RegisterTemplate("ScrollingBanner", BuildScrollingBanner);
}

}  // namespace vorn
