// The promotion configuration and the remote values from arbitrary text: the
// parsers, the change check and the remote readers never crash; a text that
// parses compares equal to itself.
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "vorn/sdk/sdk_records.h"
#include "vorn/services/remote_config_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (vorn::PromotionConfig::Parse(text)) {
        if (vorn::PromotionConfigDiffers(text, text, false) || vorn::PromotionConfigDiffers(text, text, true))
            __builtin_trap();
    }
    try {
        vorn::ParseCommonKey(text);
    } catch (const std::exception&) {
    }
    try {
        vorn::ParseNewestVersion(text);
    } catch (const std::exception&) {
    }
    std::map<std::string, std::string> values;
    vorn::HttpsRemoteConfigService::ParseValues(text, values, nullptr);
    for (auto& [k, v] : values) vorn::IsPlainFileName(vorn::FileNameOfUrl(v));
    return 0;
}
