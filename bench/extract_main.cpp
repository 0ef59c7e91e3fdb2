// vorn-bench-extract PACKAGED DATA: the first-start extraction of the packaged
// main pack (bytes.zip, mainapp.zip, mainappraw.zip and mainapp.txt) into the
// persistent folder DATA, on the virtual clock. Exit 0 when it reported completion.
#include <cstdio>
#include <string>

#include "platform/io/backends.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/delivery/app_update_and_downloader_vorn.h"
#include "vorn/launch/app_const.h"

using namespace vorn;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vorn-bench-extract PACKAGED DATA\n");
        return 2;
    }
    Log::SetMinimumLevel(LogLevel::Warning);
    Engine e;  // virtual clock
    e.app().streamingAssetsPath = argv[1];
    e.app().persistentDataPath = argv[2];
    e.app().temporaryCachePath = argv[2];
    e.preferences().Open(std::string(argv[2]) + "/prefs.json");
    InstallDefaultBackends(e);
    AppConst::SetConfig(R"({"resVersion": 1})");
    bool done = false;
    auto* dl = AppUpdateAndDownloader_Vorn::Instance();
    dl->OnComplete_Vorn = [&](const std::string&) { done = true; };
    dl->InitGame();
    return e.RunUntil([&] { return done; }, 3600) ? 0 : 1;
}
