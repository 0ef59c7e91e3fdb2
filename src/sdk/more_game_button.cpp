/*
 * Shows a button that cycles through the icons of promoted games and opens the store page of the
 * one on show. Enabling it calls Show, which hides the button when the SDK has no list, and
 * otherwise restores the saved position and starts the Rotation task. Rotation advances
 * m_iconIndex, and Click uses that same index to pick the entry. Both fetch the list afresh from
 * the SDK, because it can change between steps.
 */
#include "vorn/sdk/more_game_button.h"

#include <cctype>

#include "vorn/core/log.h"
#include "vorn/gamekit/particle2d_system.h"
#include "vorn/gamekit/particle2d_ugui.h"
#include "vorn/sdk/analytics_manager.h"
#include "vorn/sdk/interface_manager_vorn.h"
#include "vorn/sdk/sdk_manager_vorn.h"
#include "vorn/tween/tween.h"
#include "vorn/ui/button.h"

namespace vorn {
namespace {

constexpr double kRotationSeconds = 5;
constexpr float kSpinSeconds = 0.3f;

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty pattern matches everywhere and the loop would
// not end.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

// Percent-encodes every character outside the unreserved set, so a store id
// or an icon name from the promotion configuration cannot add parameters to
// the store link. Package names and plain file names pass unchanged.
std::string EncodeComponent(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned so that bytes above 127 neither reach isalnum as negative values nor give
    // a negative index into `hex`.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // '&' is 0x26: the high half gives 2 and the low half 6, so it becomes "%26".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

Image* ChildImage(Transform* root, const char* name) {
    Transform* t = root->Find(name);
    return t ? t->gameObject()->GetComponent<Image>() : nullptr;
}

// Null unless the SDK exists and holds a list with at least one entry. The pointer leads into the
// SDK's own storage, so it must be fetched again after a wait.
std::vector<MoregameStruct>* List() {
    SDKManager_Vorn* sdk = SDKManager_Vorn::Existing();
    return sdk && sdk->moregameList && !sdk->moregameList->empty() ? &*sdk->moregameList : nullptr;
}

}  // namespace

MoreGameButton* MoreGameButton::ShowMoreGameBtn(Transform* parent) {
    GameObject* go = Engine::Current().Instantiate("[MoreGameButton]", parent);
    if (!go) return nullptr;
    go->SetName("[MoreGameButton]");
    go->transform()->SetLocalPosition(Vector3::Zero());
    go->transform()->SetLocalScale(Vector3::One());
    return go->GetComponent<MoreGameButton>();
}

// "moregame_chess.png" is cut at its first dot and shortened to "mg_chess", which ends the link as
// the campaign. A name without a dot is used whole. The referrer is a single parameter, so its
// inner '=' and '&' are written as %3D and %26.
std::string MoreGameButton::StoreLink(const std::string& storeId, const std::string& iconName) {
    std::string c = ReplaceAll(iconName.substr(0, iconName.find('.')), "moregame", "mg");
    return "market://details?id=" + EncodeComponent(storeId) +
           "&referrer=utm_source%3Dmoregame%26utm_medium%3Dmoregame%26utm_campaign%3D" + EncodeComponent(c);
}

void MoreGameButton::Awake() {
    gameObject()->SetName("[MoreGameButton]");
    m_bgImage = ChildImage(transform(), "BgImage");
    m_frontImage = ChildImage(transform(), "FrontImage");
    m_childImage = ChildImage(transform(), "IconButton");
    if (Transform* p = transform()->Find("particle")) particle = p->gameObject();
    if (m_bgImage) m_bgImage->material = material;
    if (m_childImage) m_childImage->material = material;
    // The rings stay transparent until Rotation has its first icon ready.
    for (Image* ring : {m_bgImage.get(), m_frontImage.get()})
        if (ring) ring->color = {1, 1, 1, 0};
    if (Image* icon = m_childImage.get()) {
        // Taps are off until Rotation has put an entry's icon in place.
        icon->raycastTarget = false;
        icon->transform()->SetLocalScale(Vector3::One());
        icon->transform()->SetLocalPosition(Vector3::Zero());
        if (RectTransform* rt = icon->rectTransform()) rt->anchoredPosition = {0, 0};
    }
}

void MoreGameButton::OnEnable() { Show(); }

void MoreGameButton::Start() {
    if (!m_childImage) return;
    if (auto* button = m_childImage->gameObject()->GetComponent<Button>()) {
        // The listener holds a checked reference, so a click after this component is gone does
        // nothing.
        Ref<MoreGameButton> self(this);
        button->onClick.AddListener([self] {
            if (MoreGameButton* b = self.get()) b->Click();
        });
    }
}

void MoreGameButton::OnDestroy() { StopAllTasks(); }

void MoreGameButton::Show() {
    SDKManager_Vorn* sdk = SDKManager_Vorn::Existing();
    // A list implies that `sdk` is not null, which the read of kelo_ads_id below relies on.
    if (!List()) {
        gameObject()->SetActive(false);
        return;
    }
    Log::Info("more game show");
    // Stops the loop of an earlier enable; two loops would advance the same index.
    rotation_.Stop();
    // With nothing saved the index starts at -1, so the first step lands on entry 0.
    m_iconIndex = engine().preferences().GetInt("moregameicon", -1);
    ads_id = ReplaceAll(sdk->kelo_ads_id, "Vitial", "Moregame");
    AnalyticsManager::SendEvent("moregame_show", {{"ads_id", ads_id}});
    rotation_ = StartTask(Rotation());
}

Task MoreGameButton::Rotation() {
    // Named waits: no temporaries inside co_await (GCC 12).
    const WaitSeconds rotation{kRotationSeconds}, beforeSpin{0.1}, spin{kSpinSeconds};
    for (;;) {
        std::vector<MoregameStruct>* list = List();
        // The list may arrive later, so the task looks again after five seconds instead of ending.
        if (!list) {
            co_await rotation;
            continue;
        }
        // 2. The next entry with a loaded icon, wrapping around.
        const int n = static_cast<int>(list->size());
        bool found = false;
        for (int i = 0; i < n; ++i) {
            // With three entries, index 2 wraps to 0; an index left over from a longer list also
            // falls back to 0. At most n steps are tried, so a list without loaded icons ends the
            // search, and a sole loaded icon is found again.
            m_iconIndex = m_iconIndex + 1 >= n ? 0 : m_iconIndex + 1;
            if ((*list)[static_cast<size_t>(m_iconIndex)].sprite) {
                found = true;
                break;
            }
        }
        if (!found) {
            co_await rotation;
            continue;
        }
        // 3. Remember it.
        engine().preferences().SetInt("moregameicon", m_iconIndex);
        Log::Info("show more game ---" + std::to_string(m_iconIndex));
        co_await beforeSpin;
        // 4. Spin once and fade the old icon out.
        Tween::KillAll(transform());
        // A spin cut short by KillAll leaves the button tilted, so the angle is reset before the
        // next full turn.
        transform()->SetLocalEulerAngles(Vector3::Zero());
        Tween::LocalEulerAngles(transform(), {0, 0, 360}, kSpinSeconds);
        if (m_childImage) Tween::Fade(m_childImage.get(), 0, kSpinSeconds).SetUpdate(true);
        co_await spin;
        // 5. Sparkle, rings on, the new icon faded in; the icon becomes tappable.
        PlaySparkle();
        for (Image* ring : {m_bgImage.get(), m_frontImage.get()})
            if (ring) ring->color = Color::White();
        list = List();  // the list may have been replaced during the waits
        // The index was chosen before the waits and may lie beyond the end of a shorter new list;
        // the icon is then left as it is.
        if (Image* icon = m_childImage.get(); icon && list && m_iconIndex < static_cast<int>(list->size())) {
            icon->sprite = (*list)[static_cast<size_t>(m_iconIndex)].sprite.get();
            icon->color = Color::White();
            Tween::Fade(icon, 1, kSpinSeconds);
            icon->raycastTarget = true;
        }
        co_await rotation;
    }
}

// Plays the first three children at most, each through its UI particle component or, failing that,
// its world one.
void MoreGameButton::PlaySparkle() {
    if (!particle) return;
    Transform* p = particle->transform();
    for (int i = 0; i < 3 && i < p->childCount(); ++i) {
        GameObject* child = p->GetChild(i)->gameObject();
        if (auto* ui = child->GetComponent<Particle2DUGUI>())
            ui->Play();
        else if (auto* world = child->GetComponent<Particle2DSystem>())
            world->Play();
    }
}

void MoreGameButton::Click() {
    std::vector<MoregameStruct>* list = List();
    // Covers a click before any entry was chosen (index -1) and a list that has become shorter
    // since.
    if (!list || m_iconIndex < 0 || m_iconIndex >= static_cast<int>(list->size())) return;
    const MoregameStruct& e = (*list)[static_cast<size_t>(m_iconIndex)];
    AnalyticsManager::SendEvent("moregame_clicked",
                                {{"icon", e.icon_name}, {"store_id", e.store_id}, {"ads_id", ads_id}});
    InterfaceManager_Vorn::openApplicationMarket(StoreLink(e.store_id, e.icon_name));
    // Restarting the task moves on to the next icon at once instead of waiting out the rest of the
    // five seconds.
    rotation_.Stop();
    rotation_ = StartTask(Rotation());
}

}  // namespace vorn
