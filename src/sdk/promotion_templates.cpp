// Plain built-in layouts of the promotion views; games bring their own artwork
// by registering templates of the same names first.
#include "vorn/sdk/promotion_templates.h"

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

Text* AddLabel(Engine& e, const char* name, Transform* parent, Vector2 size, const char* s, int fontSize) {
    auto* t = Rect(e, name, parent, size)->AddComponent<Text>();
    t->text = s;
    t->fontSize = fontSize;
    t->raycastTarget = false;
    return t;
}

template <class C>
void OnClick(GameObject* go, C* target, void (C::*action)()) {
    auto* b = go->GetComponent<Button>() ? go->GetComponent<Button>() : go->AddComponent<Button>();
    Ref<C> ref(target);
    b->onClick.AddListener([ref, action] {
        if (C* c = ref.get()) (c->*action)();
    });
}

GameObject* BuildVitialCanvas(Engine& e, Transform* parent) {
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
    AddImage(ad, {0, 0, 0, 0.5f})->raycastTarget = false;
    AddLabel(e, "Text", ad->transform(), {60, 30}, "AD", 18);
    ad->SetActive(false);
    GameObject* closeleft = Rect(e, "closeleft", root->transform(), {80, 80}, {0, 1});
    closeleft->rectTransform()->anchoredPosition = {40, -40};
    AddImage(closeleft, {1, 1, 1, 0.8f});
    AddLabel(e, "Text", closeleft->transform(), {80, 80}, "×", 48);
    closeleft->SetActive(false);
    GameObject* close = Rect(e, "btnClose", root->transform(), {80, 80}, {1, 1});
    AddImage(close, {1, 1, 1, 0.9f});
    AddLabel(e, "Text", close->transform(), {80, 80}, "×", 48);
    close->SetActive(false);

    auto* vm = root->AddComponent<VitialManager>();
    vm->videoImage = raw;
    vm->videoPlayer = player;
    vm->adImage = card->GetComponent<Image>();
    vm->ad = ad->rectTransform();
    vm->btnClose = close->rectTransform();
    vm->closeleft = closeleft->rectTransform();
    OnClick(video, vm, &VitialManager::GotoStore);
    OnClick(card, vm, &VitialManager::GotoStore);
    OnClick(closeleft, vm, &VitialManager::GotoStore);
    OnClick(close, vm, &VitialManager::OnClose);
    root->SetActive(true);
    return root;
}

GameObject* BuildMoreGameButton(Engine& e, Transform* parent) {
    GameObject* root = Rect(e, "[MoreGameButton]", parent, {160, 160});
    root->SetActive(false);
    AddImage(Rect(e, "BgImage", root->transform(), {160, 160}), Color::White())->raycastTarget = false;
    AddImage(Rect(e, "FrontImage", root->transform(), {150, 150}), Color::White())->raycastTarget = false;
    GameObject* icon = Rect(e, "IconButton", root->transform(), {120, 120});
    AddImage(icon, Color::White());
    icon->AddComponent<Button>();
    GameObject* particle = Rect(e, "particle", root->transform(), {160, 160});
    // Sparkles without artwork of their own (a game's template brings the effects).
    for (const char* n : {"spark1", "spark2", "spark3"})
        Rect(e, n, particle->transform(), {160, 160})->AddComponent<Particle2DUGUI>()->playOnAwake = false;
    root->AddComponent<MoreGameButton>();
    root->SetActive(true);
    return root;
}

GameObject* BuildScrollingBanner(Engine& e, Transform* parent) {
    GameObject* root = Rect(e, "ScrollingBanner", parent, {640, 128});
    root->SetActive(false);
    GameObject* gp = Rect(e, "gp", root->transform(), {640, 128});
    AddImage(gp, {1, 1, 1, 1});
    gp->AddComponent<Button>();
    AddImage(Rect(e, "icon", gp->transform(), {112, 112}, {0, 0.5f}), Color::White())->raycastTarget = false;
    gp->transform()->Find("icon")->gameObject()->rectTransform()->anchoredPosition = {8, 0};
    GameObject* mask = Rect(e, "mask", gp->transform(), {360, 112});
    mask->rectTransform()->anchoredPosition = {-20, 0};
    GameObject* strip = Rect(e, "gif", mask->transform(), {720, 112}, {0, 0.5f});
    strip->rectTransform()->anchorMin = strip->rectTransform()->anchorMax = {0, 0.5f};
    AddImage(strip, Color::White())->raycastTarget = false;
    mask->AddComponent<RectMask2D>();
    auto* scroll = mask->AddComponent<ScrollRect>();
    scroll->content = strip->rectTransform();
    scroll->autoScrollSpeed = {-40, 0};
    scroll->loop = true;
    AddLabel(e, "Text", gp->transform(), {140, 112}, "", 24)->rectTransform()->anchoredPosition = {240, 0};
    Rect(e, "ios", root->transform(), {640, 128});
    root->AddComponent<BannerManager>();
    root->SetActive(true);
    return root;
}

}  // namespace

void RegisterPromotionTemplates(Engine& engine) {
    if (!engine.HasTemplate("vitialCanvas")) engine.RegisterTemplate("vitialCanvas", BuildVitialCanvas);
    if (!engine.HasTemplate("[MoreGameButton]")) engine.RegisterTemplate("[MoreGameButton]", BuildMoreGameButton);
    if (!engine.HasTemplate("ScrollingBanner")) engine.RegisterTemplate("ScrollingBanner", BuildScrollingBanner);
}

}  // namespace vorn
