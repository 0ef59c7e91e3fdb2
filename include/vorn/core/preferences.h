#pragma once
// The engine's preference store: typed int32, float and string values by key,
// kept in a file of the data folder and written atomically on Save().
#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include "vorn/core/export.h"

namespace vorn {

class VORN_API Preferences {
public:
    // Binds the store to a file and loads it; a missing or unreadable file
    // starts empty (the reason is logged for an unreadable one).
    void Open(const std::string& path);
    const std::string& path() const { return path_; }

    int32_t GetInt(const std::string& key, int32_t def = 0) const;
    float GetFloat(const std::string& key, float def = 0) const;
    std::string GetString(const std::string& key, const std::string& def = {}) const;
    void SetInt(const std::string& key, int32_t v) {
        values_[key] = v;
        dirty_ = true;
    }
    void SetFloat(const std::string& key, float v) {
        values_[key] = v;
        dirty_ = true;
    }
    void SetString(const std::string& key, std::string v) {
        values_[key] = std::move(v);
        dirty_ = true;
    }
    bool HasKey(const std::string& key) const { return values_.count(key) != 0; }
    void DeleteKey(const std::string& key);
    void DeleteAll();
    // Writes the file (temporary copy, flush, rename). True on success.
    bool Save();
    bool dirty() const { return dirty_; }

private:
    using Value = std::variant<int32_t, float, std::string>;
    std::map<std::string, Value> values_;
    std::string path_;
    bool dirty_ = false;
};

}  // namespace vorn
