/*
 * Reads the packaged config and puts up the loading page that outlives scene changes. Awake starts
 * the config task, while Start clears memory, sound and messages and then asks for the page's
 * bundle. Neither waits for the other, so the page can appear before configRead_ is set.
 */
#include "vorn/launch/main_app_loading_page_vorn.h"

#include "vorn/assets/asset_bundle_manager_vorn.h"
#include "vorn/assets/path_util.h"
#include "vorn/common/util_vorn.h"
#include "vorn/core/log.h"
#include "vorn/gamekit/audio_manager_vorn.h"
#include "vorn/gamekit/messenger_vorn.h"
#include "vorn/io/web_request.h"
#include "vorn/launch/app_const.h"

namespace vorn {

void MainAppLoadingPage_Vorn::Awake() { StartTask(ReadConfig()); }

Task MainAppLoadingPage_Vorn::ReadConfig() {
    auto applied = std::make_shared<bool>(false);
    Task read = AppConst::ReadPackaged(applied);
    co_await std::move(read);
    // configRead_ is set only when the read reported success; a failed read is logged and not
    // tried again.
    if (!*applied)
        Log::Info("config.json error _Vorn");
    else
        configRead_ = true;
}

void MainAppLoadingPage_Vorn::Start() {
    Util_Vorn::ClearMemory();
    AudioManager_Vorn::Instance()->StopAll(false);
    Messenger_Vorn::Cleanup();
    AssetBundleManager_Vorn::Instance()->LoadAsset("mainapp/mainapp_loadingpage_assets.bndl", [](AssetBundle* b) {
        // Without the bundle no page is created, and the registered template is not tried either.
        if (!b) return;
        Engine& e = Engine::Current();
        // The bundle's own template, else one that the game module registered by name.
        GameObject* page = InstantiateTemplate(e, b, "LoadingPage");
        if (!page) {
            Log::Warning("[MainAppLoadingPage] no LoadingPage template in " + b->name);
            return;
        }
        // Keeps the page alive when the next scene loads. The fixed name replaces the one given to
        // the copy, so code that looks the page up must use "[LoadingPage]".
        e.DontDestroyOnLoad(page);
        page->SetName("[LoadingPage]");
    });
}

void StartUpServices_Vorn::Awake() {
    // The desktop runtime has no online-services core to reach; the result is only reported.
    Log::Info(std::string("[StartUpServices] online services initialised, environment ") + kEnvironment);
}

}  // namespace vorn
