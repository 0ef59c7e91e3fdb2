/*
 * Merges JSON objects into one table of settings and reads values from it. LoadFile reads the text
 * and passes it to LoadText; a later load overrides the keys it names and leaves the others.
 * Limits turns chosen keys into numbers with defaults, and Raw gives access to the JSON value
 * itself.
 */
#include "vorn/core/settings.h"

#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/io/json.h"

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
    auto doc = ParseJson(text);
    // Checked before anything is stored, so text that fails leaves the current settings as they
    // were.
    if (!doc || !doc->is_object()) return false;
    // Replaces whole top-level values; nested objects are not merged.
    for (auto& [k, v] : doc->items()) values_[k] = v;
    return true;
}

namespace {
// A positive number under `key`, or `def`.
template <class T>
T Positive(const nlohmann::json& values, const char* key, T def) {
    auto it = values.find(key);
    if (it == values.end() || !it->is_number()) return def;
    double v = it->get<double>();
    // Written as !(v > 0) so that NaN is refused too. The upper bound lies just below 2^63, about
    // 9.22e18, which keeps the cast in range for a 64-bit type.
    if (!(v > 0) || v > 9e18) return def;
    return static_cast<T>(v);
}
}  // namespace

InputLimits Settings::Limits() const {
    // `d` holds the defaults, and each key falls back on its own: a max_file_bytes of -5 gives the
    // default without touching the other limits.
    InputLimits d, l;
    l.maxListBytes = Positive(values_, "max_list_bytes", d.maxListBytes);
    l.maxFileBytes = Positive(values_, "max_file_bytes", d.maxFileBytes);
    l.lowSpeedBytesPerSecond = Positive(values_, "low_speed_limit", d.lowSpeedBytesPerSecond);
    l.lowSpeedSeconds = Positive(values_, "low_speed_time", d.lowSpeedSeconds);
    l.maxUnpackedBytes = Positive(values_, "max_unpacked_bytes", d.maxUnpackedBytes);
    l.unpackFreeSpaceMargin = Positive(values_, "unpack_free_space_margin", d.unpackFreeSpaceMargin);
    l.maxCompressionRatio = Positive(values_, "max_compression_ratio", d.maxCompressionRatio);
    l.dbBusyTimeoutMs = Positive(values_, "db_busy_timeout_ms", d.dbBusyTimeoutMs);
    return l;
}

const nlohmann::json& Settings::Raw(const std::string& key) const {
    // Static, so the reference returned for an absent key stays valid; one for a present key
    // points into values_ and holds only while that entry does.
    static const nlohmann::json null;
    auto it = values_.find(key);
    return it == values_.end() ? null : *it;
}

}  // namespace vorn
