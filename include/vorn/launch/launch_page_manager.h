#pragma once
// The launch page: progress bar, configuration, packaged extraction, the
// update check under the time-out, and the single hand-over to the main page.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vorn/audio/audio_clip.h"
#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/ordered_map.h"
#include "vorn/core/timer.h"
#include "vorn/gfx/sprite.h"
#include "vorn/ui/canvas_group.h"
#include "vorn/ui/image.h"
#include "vorn/ui/text.h"

namespace vorn {

class VORN_API LaunchPageManager : public Component {
public:
    // Scene references (set when the page is built).
    Ref<GameObject> loadDll_Vorn;
    Ref<GameObject> policygate_Vorn;  // not used by the launch code
    Ref<GameObject> noadult_Vorn;     // not used by the launch code
    Ref<CanvasGroup> loadingBarGroup_Vorn;
    Ref<Text> loadingProgressText_Vorn;
    Ref<Image> progress_Vorn;
    Ref<GameObject> loading_Vorn;
    Ref<AudioClip> bgm_Vorn;
    Ref<AudioClip> playVoice_Vorn;
    std::array<Ref<Sprite>, 4> cnImg_Vorn;

    std::unique_ptr<OneShotTimer> timer_Vorn;
    int64_t currentTicks_Vorn = 0;
    bool isTimeUp_Vorn = false;
    bool isNetAvailable_Vorn = true;
    int64_t unzipTime_Vorn = 20;
    std::string update_status_Vorn = "success";
    std::string need_update_Vorn = "none";
    float pst_Vorn = 0;

    // Progress bar animation: never moves back; `then` runs when it completes.
    void SetProgress(float target, float seconds, std::function<void()> then = nullptr);
    void StartLoading();
    void InitSubApp();
    void InitLoad();
    void TimerUp();
    void StartLaunch();
    void OnClickPlay();

    bool handOverStarted() const { return handOverStarted_; }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    Task StartUp();
    Task StartLoadingTask();
    Task StartLaunchTask();
    void OnConfigAnswer(bool applied);
    void OnSubAppsExtracted();
    void OnUpdateComplete();
    void OnNoUpdate();
    void OnUpdateFail();
    void ClearDownloaderCallbacks();
    int64_t SecondsSinceStart();
    void LoadMainPage(bool writeNoNextLoad);

    TaskHandle progressTween_;
    bool handOverStarted_ = false;
};

// Events go out through the analytics layer with insertion-ordered parameters.
VORN_API void SendLaunchEvent(const std::string& name, const StringMap& params = {});

}  // namespace vorn
