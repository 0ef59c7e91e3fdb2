#include "vorn/core/app_info.h"

#include <algorithm>
#include <cctype>

namespace vorn {

const char* RuntimePlatformName(RuntimePlatform p) {
    switch (p) {
        case RuntimePlatform::Android:
            return "android";
        case RuntimePlatform::IPhonePlayer:
            return "ios";
        case RuntimePlatform::Desktop:
            return "desktop";
    }
    return "desktop";
}

bool ParseRuntimePlatform(const std::string& text, RuntimePlatform& out) {
    std::string t = text;
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (t == "android")
        out = RuntimePlatform::Android;
    else if (t == "ios")
        out = RuntimePlatform::IPhonePlayer;
    else if (t == "desktop")
        out = RuntimePlatform::Desktop;
    else
        return false;
    return true;
}

}  // namespace vorn
