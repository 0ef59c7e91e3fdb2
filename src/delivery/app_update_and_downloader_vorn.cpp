/*
 * The start calls count themselves and then report success at once, with no download or
 * extraction, unless manualReports leaves the callbacks to the caller.
 */
#include "delivery/app_update_and_downloader_vorn.h"

namespace vorn {

void AppUpdateAndDownloader_Vorn::InitGame() {
    ++initGameCalls;
    if (manualReports) return;
    // The callback is copied first, so a handler may reassign the member while it runs.
    if (auto cb = OnComplete_Vorn) cb(MAINAPP_Vorn);
}

void AppUpdateAndDownloader_Vorn::InitSubApp() {
    ++initSubAppCalls;
    if (manualReports) return;
    if (auto p = OnProgress_Vorn) p(1.0f);
    if (auto cb = OnComplete_Vorn) cb("AllSubApp");
}

void AppUpdateAndDownloader_Vorn::UpdateGame(const std::string& app, int version) {
    ++updateGameCalls;
    if (manualReports) return;
    if (auto cb = OnNoUpdate_Vorn) cb();
}

void AppUpdateAndDownloader_Vorn::CancelDownload() { ++cancelCalls; }

}  // namespace vorn
