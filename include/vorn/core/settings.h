#pragma once
// The shell's own settings ("shell_settings.json" in the packaged folder, then
// host overrides): servers, labels, keys and other values left to configuration.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "vorn/core/export.h"

namespace vorn {

// What outside input may cost: the shell's limits on bodies, transfers,
// archives and the key-value store (docs/security.md). Each field has a
// settings key; a missing, mistyped or non-positive value keeps the default.
struct VORN_API InputLimits {
    uint64_t maxListBytes = 16ull << 20;           // "max_list_bytes": a checksum list or a meta text
    uint64_t maxFileBytes = 256ull << 20;          // "max_file_bytes": any other buffered body (a file of a pack)
    int64_t lowSpeedBytesPerSecond = 1024;         // "low_speed_limit": a transfer slower than this ...
    int64_t lowSpeedSeconds = 20;                  // "low_speed_time": ... for this long is a time-out
    uint64_t maxUnpackedBytes = 4ull << 30;        // "max_unpacked_bytes": all entries of one archive
    uint64_t unpackFreeSpaceMargin = 64ull << 20;  // "unpack_free_space_margin": kept free on the disk
    double maxCompressionRatio = 1000;             // "max_compression_ratio": entries of 1 MiB and more
    int64_t dbBusyTimeoutMs = 5000;                // "db_busy_timeout_ms": wait for another writer of "data.db"
};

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
    std::string GetString(const std::string& key, const std::string& def = {}) const {
        return Get<std::string>(key, def);
    }
    bool Has(const std::string& key) const { return values_.contains(key); }
    const nlohmann::json& Raw(const std::string& key) const;
    void Set(const std::string& key, nlohmann::json value) { values_[key] = std::move(value); }
    const nlohmann::json& All() const { return values_; }
    // The limits above, read from the current values.
    InputLimits Limits() const;

private:
    nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace vorn
