#pragma once
// Application facts that the host sets and the shell reads.
#include <string>

#include "vorn/core/export.h"

namespace vorn {

enum class RuntimePlatform { Android, IPhonePlayer, Desktop };
enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

VORN_API const char* RuntimePlatformName(RuntimePlatform p);
// "android", "ios" or "desktop" (case-insensitive); false for anything else.
VORN_API bool ParseRuntimePlatform(const std::string& text, RuntimePlatform& out);

struct VORN_API AppInfo {
    RuntimePlatform platform = RuntimePlatform::Desktop;
    std::string systemLanguage = "English";  // the engine's language names: "English", "ChineseSimplified", …
    int screenWidth = 1080;
    int screenHeight = 1920;
    NetworkReachability internetReachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    std::string persistentDataPath;   // writable data folder (no trailing "/")
    std::string temporaryCachePath;   // writable cache folder
    std::string streamingAssetsPath;  // the packaged folder
    std::string version = "1.0.0";
    std::string identifier = "com.vorn.demo";
    bool multiTouchEnabled = true;
};

}  // namespace vorn
