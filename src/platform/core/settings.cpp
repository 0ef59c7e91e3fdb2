#include "vorn/core/settings.h"

#include "vorn/core/fs.h"
#include "vorn/core/log.h"

namespace vorn {

bool Settings::LoadFile(const std::string& path) {
    std::string err;
    auto text = fs::ReadText(path, &err);
    if (!text) {
        Log::Warning("Settings: " + err);
        return false;
    }
    if (!LoadText(*text)) {
        Log::Error("Settings: '" + path + "' is not a JSON object");
        return false;
    }
    return true;
}

bool Settings::LoadText(const std::string& text) {
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) return false;
    for (auto& [k, v] : doc.items()) values_[k] = v;
    return true;
}

const nlohmann::json& Settings::Raw(const std::string& key) const {
    static const nlohmann::json null;
    auto it = values_.find(key);
    return it == values_.end() ? null : *it;
}

}  // namespace vorn
