/*
 * Drives the launch page from its first frame to the main page scene, as a chain of tasks and
 * downloader callbacks. Start runs StartUp, which reads the packaged config and hands over to
 * OnConfigAnswer; from there InitGame and then InitSubApp each report back through the shared
 * downloader's OnComplete_Vorn. After extraction, a timer and an update check run side by side,
 * and whichever ends first reaches StartLaunch, which lets one hand-over through. The stages share
 * the downloader's callback slots, the bar's target in pst_Vorn and the start time kept in the
 * key-value table, so each stage must set its callbacks before it starts the downloader.
 */
#include "vorn/launch/launch_page_manager.h"

#include "vorn/assets/asset_bundle_manager_vorn.h"
#include "vorn/assets/path_util.h"
#include "vorn/common/sqlite.h"
#include "vorn/common/util_vorn.h"
#include "vorn/core/log.h"
#include "vorn/delivery/app_update_and_downloader_vorn.h"
#include "vorn/gamekit/audio_manager_vorn.h"
#include "vorn/io/web_request.h"
#include "vorn/launch/app_const.h"
#include "vorn/sdk/analytics_manager.h"
#include "vorn/sdk/extra_tool_manager_vorn.h"
#include "vorn/sdk/interface_manager_vorn.h"
#include "vorn/sdk/sdk_manager_vorn.h"
#include "vorn/tween/tween.h"

namespace vorn {

namespace {
constexpr const char* kTable = "mainapp";
SQLiteExtension::SQLite& KV() { return SQLiteExtension::SQLite::Instance(); }

void MoveLocalX(Transform* root, const char* path, float dx) {
    if (Transform* t = root->Find(path)) {
        Vector3 p = t->localPosition();
        p.x += dx;
        t->SetLocalPosition(p);
    }
}

// A missing root, child or Image is skipped without a word. A null sprite is still assigned but
// leaves the colour alone, so a placeholder that is clear stays clear.
void SetChildSprite(Transform* root, const char* path, const Ref<Sprite>& sprite) {
    if (!root) return;
    if (Transform* t = root->Find(path))
        if (Image* img = t->gameObject()->GetComponent<Image>()) {
            img->sprite = sprite;
            if (sprite) img->color = {1, 1, 1, 1};  // the picture as it is, over the page's plain placeholder
        }
}
}  // namespace

void SendLaunchEvent(const std::string& name, const StringMap& params) {
    AnalyticsManager::SendEvent(name, params, false);
}

// ---------------------------------------------------------------------------
// creation and first frame

void LaunchPageManager::Awake() {
    // The engine formats numbers with "." and no grouping (fixed at engine start).
    const AppInfo& app = engine().app();
    // The ratio is height over width, so smaller means wider. 2400x1080 gives 0.45 and the first
    // shift, 1920x1080 gives 0.56 and the second, and 2048x1536 gives 0.75 and no shift. The width
    // test also keeps the division from a zero divisor.
    if (app.screenWidth > 0) {
        float r = static_cast<float>(app.screenHeight) / static_cast<float>(app.screenWidth);
        if (r < 0.5f) {
            MoveLocalX(transform(), "bg/deco", 60);
            MoveLocalX(transform(), "bg/room", -30);
        } else if (r < 0.67f) {
            MoveLocalX(transform(), "bg/deco", 30);
            MoveLocalX(transform(), "bg/room", -40);
        }
    }
    engine().app().multiTouchEnabled = false;
    // A slow fill, so the bar moves during the config and extraction stages; later stages replace
    // this tween with shorter ones.
    SetProgress(0.4f, 8);
    AssetBundleManager_Vorn::Instance()->LoadAsset("mainapp/mainapp_loadingpage_assets.bndl");
    // StartLaunchTask reports this value and falls back to "failed", so an answer left from an
    // earlier run must be gone before this run begins.
    KV().Delete(kTable, "mainapptxt");
}

void LaunchPageManager::Start() { StartTask(StartUp()); }

void LaunchPageManager::Update() {
    // The cast cuts the fraction off, so a fill of 0.599 shows 59%, and 100% appears only at a
    // full bar.
    if (loadingProgressText_Vorn && progress_Vorn)
        loadingProgressText_Vorn->text = std::to_string(static_cast<int>(progress_Vorn->fillAmount * 100)) + "%";
}

Task LaunchPageManager::StartUp() {
    SDKManager_Vorn::Instance()->Init();
    int s = InterfaceManager_Vorn::isPopAtt();
    Log::Info("isPopAtt----" + std::to_string(s));
    Preferences& prefs = engine().preferences();
    // The stored IsPopAtt flag limits this event to one report for as long as the preference is
    // kept. A status of 0 or less sends nothing and leaves the flag unset, so a later launch can
    // still report.
    if (s > 0 && prefs.GetInt("IsPopAtt", 0) == 0) {
        prefs.SetInt("IsPopAtt", 1);
        SendLaunchEvent("att_popup", {{"choice", s == 2 ? "no" : s == 3 ? "yes" : "other"}});
    }
    const std::string& lang = engine().app().systemLanguage;
    if (lang == "ChineseSimplified" || lang == "ChineseTraditional" || lang == "Chinese") {
        SetChildSprite(transform(), "bg/deco/1", cnImg_Vorn[0]);
        SetChildSprite(transform(), "bg/deco/2", cnImg_Vorn[1]);
        Transform* bar = loadingBarGroup_Vorn ? loadingBarGroup_Vorn->transform() : nullptr;
        SetChildSprite(bar, "Loadingbg/bg", cnImg_Vorn[2]);
        SetChildSprite(bar, "Loadingbg/process", cnImg_Vorn[3]);
    }
    // The task reports success through this shared flag, since co_await gives back no value here.
    // It starts false, so a read that never sets it counts as not applied.
    auto applied = std::make_shared<bool>(false);
    Task read = AppConst::ReadPackaged(applied);
    co_await std::move(read);
    OnConfigAnswer(*applied);
}

// A config that was not applied is only logged; the launch goes on with whatever values AppConst
// already holds.
void LaunchPageManager::OnConfigAnswer(bool applied) {
    if (!applied) Log::Info("config.json error");
    AudioManager_Vorn::Instance()->PlayBgMusic(bgm_Vorn.get(), true);
    Util_Vorn::gSetAudio(Util_Vorn::gGetAudioIsOn());

    AppUpdateAndDownloader_Vorn* dl = AppUpdateAndDownloader_Vorn::Instance();
    Ref<LaunchPageManager> self(this);
    dl->OnComplete_Vorn = [self](const std::string&) {
        // The local copy is needed because setting OnComplete_Vorn to null below ends the life of
        // the captured self, and page is still used after that.
        Ref<LaunchPageManager> page = self;  // clearing the callback destroys this closure
        if (!page) return;
        Log::Info("======Enter Game========");
        AppUpdateAndDownloader_Vorn::Instance()->OnComplete_Vorn = nullptr;
        page->StartLoading();
    };
    // The zero point for each time_spent value sent later, written before InitGame so that its
    // work is counted.
    KV().SetValue(kTable, "home_loading_start_time", engine().NowMs());
    dl->InitGame();

    engine().preferences().SetInt("subapp_click_times", 0);
    KV().SetValue(kTable, "subapp_click", int32_t{0});
    KV().SetValue(kTable, "isShowNoInterNet", false);
    // These keys must start each launch empty. Even if InitGame completes at once, the short wait
    // in StartLoadingTask lets this loop finish before InitSubApp begins.
    for (const char* key : {"need_update", "nextApp", "nextAppBundleName", "nextAppVersion", "EnableRateus",
                            "CancelDownload", "isShowUpgrade", "BannerIDLoad", "LaunchLoad"})
        KV().Delete(kTable, key);
}

// ---------------------------------------------------------------------------
// progress bar

void LaunchPageManager::SetProgress(float target, float seconds, std::function<void()> then) {
    if (target < pst_Vorn) {
        if (then) then();
        return;
    }
    pst_Vorn = target;
    Tween::Kill(this, progressTween_);  // stopped where it is
    if (!progress_Vorn) {
        if (then) then();
        return;
    }
    Ref<Image> bar = progress_Vorn;
    // Starting from the current fill, not from the old target, keeps the bar from jumping when a
    // tween is cut short.
    float from = bar->fillAmount;
    progressTween_ = Tween::Float(
        this, from, target, seconds,
        [bar](float v) {
            if (bar) bar->fillAmount = v;
        },
        std::move(then));
}

// ---------------------------------------------------------------------------
// extraction and the update check

void LaunchPageManager::StartLoading() { StartTask(StartLoadingTask()); }

Task LaunchPageManager::StartLoadingTask() {
    co_await WaitSeconds{0.1};
    InitSubApp();
}

void LaunchPageManager::InitSubApp() {
    AppUpdateAndDownloader_Vorn* dl = AppUpdateAndDownloader_Vorn::Instance();
    Ref<LaunchPageManager> self(this);
    // Maps extraction to 0.2 to 0.4 of the bar. Awake has already aimed at 0.4, so p = 0.5 gives
    // 0.3 and is ignored, while p = 1 gives 0.4 and finishes the slow fill in 0.15 seconds.
    dl->OnProgress_Vorn = [self](float p) {
        if (self) self->SetProgress(p * 0.2f + 0.2f, 0.15f);
    };
    dl->OnComplete_Vorn = [self](const std::string&) {
        if (self) self->OnSubAppsExtracted();
    };
    dl->InitSubApp();
}

// Whole seconds, rounded down: 1999 ms gives 1. If the start time is not stored, currentTicks_Vorn
// stands in for it.
int64_t LaunchPageManager::SecondsSinceStart() {
    int64_t start = KV().GetValue(kTable, "home_loading_start_time", currentTicks_Vorn);
    return (engine().NowMs() - start) / 1000;
}

void LaunchPageManager::OnSubAppsExtracted() {
    Log::Info("Copy Sub Finish");
    currentTicks_Vorn = engine().NowMs();
    int64_t start = KV().GetValue(kTable, "home_loading_start_time", currentTicks_Vorn);
    unzipTime_Vorn = (currentTicks_Vorn - start) / 1000;
    SendLaunchEvent("unzip_finish", {{"time_spent", std::to_string(unzipTime_Vorn)}});
    int64_t timeOut = AppConst::timeOut();
    // Extraction has used up the whole allowance, so the update check is skipped and no timer is
    // made.
    if (unzipTime_Vorn >= timeOut) {
        StartLaunch();
        return;
    }
    // The timer gets only what extraction left over. With a limit of 10 seconds and 4 spent, it
    // runs for 6000 ms. It starts before InitLoad so that it covers the whole update check.
    int64_t ms = (timeOut - unzipTime_Vorn) * 1000;
    timer_Vorn = std::make_unique<OneShotTimer>(engine(), static_cast<double>(ms));
    Log::Info("^^^Start Timer " + std::to_string(ms));
    Ref<LaunchPageManager> self(this);
    timer_Vorn->SetElapsed([self] {
        if (self) self->TimerUp();
    });
    timer_Vorn->Start();
    InitLoad();
}

// OnNoUpdate and OnUpdateFail call this while running from one of these very closures. Afterwards
// the closure's captures must not be touched, which is why both callers take a new self from this.
void LaunchPageManager::ClearDownloaderCallbacks() {
    AppUpdateAndDownloader_Vorn* dl = AppUpdateAndDownloader_Vorn::Instance();
    dl->OnProgress_Vorn = nullptr;
    dl->OnComplete_Vorn = nullptr;
    dl->OnNoUpdate_Vorn = nullptr;
    dl->OnFail_Vorn = nullptr;
}

void LaunchPageManager::InitLoad() {
    Log::Info("AddNetworkCheckCallBack");
    Ref<LaunchPageManager> self(this);
    if (ExtraToolManager_Vorn::netAvailable()) {
        Log::Info("Network is OK");
        AppUpdateAndDownloader_Vorn* dl = AppUpdateAndDownloader_Vorn::Instance();
        // Maps the update to 0.4 to 0.6 of the bar, so p = 0.5 gives 0.5. When OnUpdateComplete
        // starts another round, its low values are ignored by SetProgress and the bar holds still.
        dl->OnProgress_Vorn = [self](float p) {
            if (self) self->SetProgress(p * 0.2f + 0.4f, 0.1f);
        };
        dl->OnComplete_Vorn = [self](const std::string&) {
            if (self) self->OnUpdateComplete();
        };
        dl->OnNoUpdate_Vorn = [self] {
            if (self) self->OnNoUpdate();
        };
        dl->OnFail_Vorn = [self](const std::string&) {
            if (self) self->OnUpdateFail();
        };
        KV().SetValue(kTable, "need_update", std::string("none"));
        dl->UpdateGame(AppUpdateAndDownloader_Vorn::MAINAPP_Vorn, -1);
    } else {
        Log::Info("Network is not OK");
        isNetAvailable_Vorn = false;
        // With no update to wait for, the hand-over follows the half-second fill. The timer is
        // still running here and is stopped in StartLaunchTask.
        SetProgress(0.8f, 0.5f, [self] {
            if (self) self->StartLaunch();
        });
    }
}

// A finished update leads to another check with the same callbacks still in place; the chain ends
// when that check answers that there is no update, or fails.
void LaunchPageManager::OnUpdateComplete() {
    need_update_Vorn = "yes";
    AppUpdateAndDownloader_Vorn::Instance()->UpdateGame(AppUpdateAndDownloader_Vorn::MAINAPP_Vorn, -1);
}

void LaunchPageManager::OnNoUpdate() {
    ClearDownloaderCallbacks();
    Log::Info("MainAppLauch 更新完成");
    // A "yes" from OnUpdateComplete must survive the closing check, or an update that was carried
    // out would be reported as not needed.
    if (need_update_Vorn != "yes") need_update_Vorn = "no";
    Ref<LaunchPageManager> self(this);
    SetProgress(0.6f, 0.1f, [self] {
        if (self) self->StartLaunch();
    });
}

void LaunchPageManager::OnUpdateFail() {
    ClearDownloaderCallbacks();
    // Cancelled after the callbacks are cleared, so anything the cancel reports cannot come back
    // into this page.
    AppUpdateAndDownloader_Vorn::Instance()->CancelDownload();
    Log::Info("MainAppLauch 更新失败");
    Ref<LaunchPageManager> self(this);
    SetProgress(0.6f, 0.1f, [self] {
        if (self) self->StartLaunch();
    });
    update_status_Vorn = "failed";
    need_update_Vorn = "yes";
}

void LaunchPageManager::TimerUp() {
    Log::Info("^^timer up");
    isTimeUp_Vorn = true;
    Ref<LaunchPageManager> self(this);
    // The hand-over waits for the fill to reach 0.8. If the offline path has already set that
    // target, the equal value restarts the tween, and this callback is the one that launches.
    SetProgress(0.8f, 0.1f, [self] {
        if (!self) return;
        self->need_update_Vorn = "yes";
        AppUpdateAndDownloader_Vorn::Instance()->CancelDownload();
        Log::Info("^^DelayShow1-5:");
        self->StartLaunch();
    });
}

// ---------------------------------------------------------------------------
// hand-over

void LaunchPageManager::StartLaunch() {
    // The offline path, the end of the update check and the timer can each arrive here, in any
    // order; without the flag a late one would load the main page again.
    if (handOverStarted_) return;  // one hand-over only
    handOverStarted_ = true;
    StartTask(StartLaunchTask());
}

Task LaunchPageManager::StartLaunchTask() {
    // There is no timer when extraction alone used up the limit.
    if (timer_Vorn) timer_Vorn->Stop();
    Log::Info("^^^Stop Timer");
    StringMap params;
    int64_t timeOut = AppConst::timeOut();
    if (unzipTime_Vorn > timeOut) {
        params.Set("unzip", "timeout");
        params.Set("time_spent", std::to_string(unzipTime_Vorn));
    } else {
        params.Set("unzip", "success");
        int64_t spent = SecondsSinceStart();
        Log::Info("^^^Spend Timer:" + std::to_string(spent));
        params.Set("time_spent", std::to_string(spent));
        if (!isNetAvailable_Vorn) {
            params.Set("api_network_status", "unavailable");
        } else {
            params.Set("api_network_status", "available");
            std::string mainapptxt = KV().GetValue(kTable, "mainapptxt", std::string("failed"));
            params.Set("mainapptxt", mainapptxt);
            // Update details are sent only when the stored answer is "success". Otherwise a run
            // that hit the timer is reported as "timeout" in place of the stored word.
            if (mainapptxt == "success") {
                if (need_update_Vorn == "no") {
                    params.Set("need_update", "no");
                } else if (need_update_Vorn == "yes") {
                    params.Set("need_update", "yes");
                    // The timer takes precedence over update_status_Vorn, because TimerUp also
                    // sets need_update_Vorn to "yes" without an update having finished.
                    params.Set("update_status", isTimeUp_Vorn ? std::string("timeout") : update_status_Vorn);
                }
            } else if (isTimeUp_Vorn) {
                params.Set("mainapptxt", "timeout");
            }
        }
    }
    SendLaunchEvent("resource_loading_finish", params);
    co_await NextFrame{};

    // BuildLaunchPage leaves this object inactive, so its component is first enabled here, after
    // the update stage is over.
    if (loadDll_Vorn) loadDll_Vorn->SetActive(true);
    SetProgress(1.0f, 0.8f);
    co_await WaitSeconds{1};

    AssetBundleManager_Vorn::Instance()->LoadAsset("mainapp/mainapp_font.bndl");
    ExtraToolManager_Vorn::Instance();

    while (engine().Find("PolicyGate(Clone)") || engine().Find("NoAdult(Clone)")) co_await WaitSeconds{2};
    // Reached only when neither gate object is found; they are looked for every 2 seconds, so the
    // page may stay up to 2 seconds after a gate closes.
    if (loading_Vorn) loading_Vorn->SetActive(false);
    if (loadingBarGroup_Vorn) {
        Ref<CanvasGroup> group = loadingBarGroup_Vorn;
        Tween::Float(this, group->alpha, 0.0f, 0.5f, [group](float a) {
            if (group) group->alpha = a;
        });
    }
    co_await WaitSeconds{0.5};

    AssetBundleManager_Vorn::Instance()->LoadAsset("mainapp/mainapp_creat_texture.bndl");
    AssetBundleManager_Vorn::Instance()->LoadAsset("mainapp/mainapp_room_texture.bndl");
    co_await WaitSeconds{1.5};
    co_await WaitSeconds{1};

    LoadMainPage(true);
    SendLaunchEvent("home_loading_finish", {{"time_spent", std::to_string(SecondsSinceStart())}});
    KV().SetValue(kTable, "LaunchLoad", true);
    // OnConfigAnswer deleted BannerIDLoad, so true here means that it was set later in this same
    // launch.
    if (KV().GetValue(kTable, "BannerIDLoad", false)) SDKManager_Vorn::Instance()->SendBannerRequest();
}

// The scene is loaded from the bundle's callback, so a bundle that fails to load leaves the
// current page up and NoNextLoad unwritten. The callback captures no page and takes the engine
// from Engine::Current().
void LaunchPageManager::LoadMainPage(bool writeNoNextLoad) {
    AssetBundleManager_Vorn::Instance()->LoadAsset("mainapp/mainapp_mainpage.bndl", [writeNoNextLoad](AssetBundle* b) {
        if (!b) return;
        if (writeNoNextLoad) KV().SetValue(kTable, "NoNextLoad", true);
        Engine::Current().LoadScene("MainApp_MainPage");
        if (KV().GetValue(kTable, "wrapVersion", int32_t{-1}) == AppConst::wrapVersion()) SendLaunchEvent("map");
    });
}

void LaunchPageManager::OnClickPlay() {
    SendLaunchEvent("lets_play_clicked");
    AudioManager_Vorn::Instance()->PlaySoundEffect(playVoice_Vorn.get(), 1, 0);
    Ref<Transform> tr(transform());
    Vector3 fromEuler = transform()->localEulerAngles();
    // Turns the page back to zero rotation over one second: from 40 degrees, t = 0.25 gives 30.
    // The main page is loaded only when the turn ends, and with false, so NoNextLoad stays as it
    // was.
    Tween::Run(
        this, 1.0f,
        [tr, fromEuler](float t) {
            if (tr) tr->SetLocalEulerAngles(fromEuler * (1 - t));
        },
        [this] {
            AssetBundleManager_Vorn::Instance()->LoadAsset("mainapp/mainapp_common_particles.bndl");
            LoadMainPage(false);
        });
}

}  // namespace vorn
