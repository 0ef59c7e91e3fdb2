#pragma once
// The own full-screen promotion shown when no advertising SDK ad is ready.
// (First form: nothing can be shown yet, so every request reports the show
// failure "loaded_failed" and calls back with false.)
#include <functional>

#include "vorn/core/export.h"
#include "vorn/sdk/sdk_records.h"

namespace vorn {

class VORN_API VitialManager {
public:
    static void CreateVitialAd(AdsType type, std::function<void(bool)> callBack);
};

}  // namespace vorn
