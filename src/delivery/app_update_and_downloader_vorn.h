#pragma once
// The single component that moves content onto the device. (First form: every
// operation reports at once that it had nothing to do; tests can take over the
// reports with `manualReports`.)
#include <functional>
#include <string>

#include "platform/core/engine.h"

namespace vorn {

class AppUpdateAndDownloader_Vorn : public Component, public Singleton<AppUpdateAndDownloader_Vorn> {
public:
    std::function<void(float)> OnProgress_Vorn;
    std::function<void(const std::string&)> OnComplete_Vorn;
    std::function<void(const std::string&)> OnFail_Vorn;
    std::function<void()> OnNoUpdate_Vorn;

    static constexpr const char* MAINAPP_Vorn = "mainapp";

    void Awake() override { ClaimSingleton(this, "[AppUpdateAndDownloader]"); }

    // Packaged mainapp extraction: ends with OnComplete_Vorn("mainapp").
    void InitGame();
    // Packaged sub-app extraction: OnProgress_Vorn(0..1), then OnComplete_Vorn("AllSubApp").
    void InitSubApp();
    // One update pass: OnNoUpdate_Vorn, OnComplete_Vorn(app) or OnFail_Vorn(app).
    void UpdateGame(const std::string& app, int version);
    void CancelDownload();

    // When true the operations only count their calls and report nothing; the
    // caller fires the callbacks itself.
    bool manualReports = false;
    int initGameCalls = 0, initSubAppCalls = 0, updateGameCalls = 0, cancelCalls = 0;
};

}  // namespace vorn
