#pragma once
// The consent gates: the policy gate (agree to the personal-information
// protection policy) and the age gate (mainland China only). Agreeing stores
// a flag and removes the panel; refusing quits the application. Instances are
// named "PolicyGate(Clone)" and "NoAdult(Clone)"; the launch hand-over waits
// while either exists.
#include <functional>
#include <string>

#include "vorn/audio/audio_clip.h"
#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/ui/image.h"

namespace vorn {

// True for the system language names that count as Chinese.
VORN_API bool IsChineseLanguage(const std::string& systemLanguage);

// Quitting: recorded on the engine for its host to act on.
VORN_API void QuitApplication(Engine& engine);
VORN_API bool QuitRequested(Engine& engine);

class VORN_API PolicyGate : public Component {
public:
    std::string PrivacyURL_Vorn;
    std::string TermsURL_Vorn;
    std::string noadult_Vorn = "NoAdult";  // template of the age gate
    Ref<Image> mask_Vorn;
    Ref<RectTransform> container_Vorn;
    Ref<GameObject> block_Vorn;
    Ref<GameObject> privacyBtn_Vorn, yesBtn_Vorn;
    Ref<AudioClip> playVoice_Vorn;
    std::function<void()> onClose_Vorn;

    void ClickedYesBtn();
    void ClickedNoBtn();
    void OnClickedPrivacy();
    void OnClickedService();
    void CloseAni();

protected:
    void Start() override;
};

class VORN_API NoAdult_Vorn : public Component {
public:
    Ref<Image> mask_Vorn;
    Ref<RectTransform> container_Vorn;
    Ref<GameObject> block_Vorn;
    Ref<AudioClip> playVoice_Vorn;
    std::function<void()> onClose_Vorn;

    void ClickedYesBtn();
    void ClickedNoBtn();
    void CloseAni();

protected:
    void Start() override;
};

// Registers the templates "PolicyGate" and "NoAdult" (Chinese texts, the
// child layout the components address, buttons bound to their handlers).
// The addresses come from the settings "privacy_url" and "terms_url".
VORN_API void RegisterConsentGateTemplates(Engine& engine);

}  // namespace vorn
