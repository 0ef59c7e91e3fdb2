#pragma once
// The shell's own settings ("shell_settings.json" in the packaged folder, then
// host overrides): servers, labels, keys and other values left to configuration.
#include <nlohmann/json.hpp>
#include <string>
#include "vorn/core/export.h"

namespace vorn {

class VORN_API Settings {
public:
    // Merges the keys of a JSON object file over the current ones. False (with
    // a log line) when the file exists but is not a JSON object.
    bool LoadFile(const std::string& path);
    bool LoadText(const std::string& text);

    template <class T>
    T Get(const std::string& key, const T& def) const {
        auto it = values_.find(key);
        if (it == values_.end() || it->is_null()) return def;
        try {
            return it->get<T>();
        } catch (const nlohmann::json::exception&) {
            return def;
        }
    }
    std::string GetString(const std::string& key, const std::string& def = {}) const { return Get<std::string>(key, def); }
    bool Has(const std::string& key) const { return values_.contains(key); }
    const nlohmann::json& Raw(const std::string& key) const;
    void Set(const std::string& key, nlohmann::json value) { values_[key] = std::move(value); }
    const nlohmann::json& All() const { return values_; }

private:
    nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace vorn
