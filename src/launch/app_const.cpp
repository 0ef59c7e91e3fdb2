/*
 * Turns the text of a JSON configuration into a typed record and keeps it as state of the current
 * engine. ReadPackaged downloads the file and passes its text to SetConfig, which has Parse fill a
 * separate record and replaces the stored one only on success. A bad file therefore leaves the
 * earlier settings in force. The getter and the single-value setters work on that same stored
 * record.
 */
#include "vorn/launch/app_const.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "vorn/assets/path_util.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/io/json.h"
#include "vorn/io/web_request.h"

namespace vorn {

namespace {
struct ConfigHolder {
    AppConst::Config config;
};
// The record belongs to the current engine, so an engine must be current before any accessor is
// used.
ConfigHolder& Holder() { return Engine::Current().State<ConfigHolder>(); }

// Accepts integers that fit 32 bits and leaves out untouched otherwise; 3.0 is refused because
// JSON stores it as a float.
bool ReadInt32(const nlohmann::json& v, int32_t& out) {
    if (!v.is_number_integer()) return false;
    // Unsigned values need their own check. Read as int64_t, 18446744073709551615 would wrap to -1
    // and pass the range test below.
    if (v.is_number_unsigned()) {
        auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
        out = static_cast<int32_t>(u);
        return true;
    }
    auto i = v.get<int64_t>();
    if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(i);
    return true;
}
}  // namespace

// Returns a reference to the live record: later setter calls show through it, and SetConfig
// replaces its strings and lists.
const AppConst::Config& AppConst::config() { return Holder().config; }
void AppConst::set_DebugMode(bool v) { Holder().config.DebugMode = v; }
void AppConst::set_UpdateMode(bool v) { Holder().config.UpdateMode = v; }
void AppConst::set_eventLevel(int32_t v) { Holder().config.eventLevel = v; }

std::optional<AppConst::Config> AppConst::Parse(const std::string& text, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<Config> {
        if (error) *error = why;
        return std::nullopt;
    };
    std::string why;
    auto parsed = ParseJson(text, &why);
    if (!parsed) return fail(why);
    nlohmann::json& doc = *parsed;
    if (!doc.is_object()) return fail("not a JSON object");
    Config c;  // missing keys keep the built-in defaults
    for (auto& [key, v] : doc.items()) {
        // Stays true for an unknown key, which is how such keys pass.
        bool ok = true;
        // The comma expression yields true after the assignment, so a valid value of false is not
        // mistaken for a type error.
        if (key == "DebugMode")
            ok = v.is_boolean() && ((c.DebugMode = v.get<bool>()), true);
        else if (key == "UpdateMode")
            ok = v.is_boolean() && ((c.UpdateMode = v.get<bool>()), true);
        else if (key == "testLocalUrl")
            ok = v.is_boolean() && ((c.testLocalUrl = v.get<bool>()), true);
        else if (key == "wrapVersion")
            ok = ReadInt32(v, c.wrapVersion);
        else if (key == "resVersion")
            ok = ReadInt32(v, c.resVersion);
        else if (key == "timeOut")
            ok = ReadInt32(v, c.timeOut);
        else if (key == "eventLevel")
            ok = ReadInt32(v, c.eventLevel);
        else if (key == "iosLocalPro")
            ok = v.is_string() && ((c.iosLocalPro = v.get<std::string>()), true);
        else if (key == "androidLocalPro")
            ok = v.is_string() && ((c.androidLocalPro = v.get<std::string>()), true);
        else if (key == "subappName") {
            // Null counts as an empty list. Elements pushed before a bad one do no harm, since c
            // is dropped on failure.
            ok = v.is_array() || v.is_null();
            if (v.is_array())
                for (auto& e : v) {
                    if (!e.is_string()) {
                        ok = false;
                        break;
                    }
                    c.subappName.push_back(e.get<std::string>());
                }
        } else if (key == "subappVersion") {
            // Versions belong to names by position. Differing lengths are accepted here and
            // handled in getSubAppVersion.
            ok = v.is_array() || v.is_null();
            if (v.is_array())
                for (auto& e : v) {
                    int32_t n = 0;
                    if (!ReadInt32(e, n)) {
                        ok = false;
                        break;
                    }
                    c.subappVersion.push_back(n);
                }
        }
        // keys the record does not have are ignored
        if (!ok) return fail("key '" + key + "' has the wrong type");
    }
    return c;
}

bool AppConst::SetConfig(const std::string& text) {
    std::string why;
    auto c = Parse(text, &why);
    if (!c) {
        Log::Warning("config.json is not a configuration: " + why);
        return false;
    }
    // Replaces the whole record, so values set earlier through the setters give way to those in
    // the text or the defaults.
    Holder().config = std::move(*c);
    Holder().config.Print();
    return true;
}

// The flag is shared so that the caller can read the outcome once the task ends. It is false until
// then, and also after a failed request or a rejected text.
Task AppConst::ReadPackaged(std::shared_ptr<bool> applied) {
    *applied = false;
    // The file name is appended directly, so the path must already end with a separator.
    auto request = WebRequest::Get(PathUtil::streamingAssetPath() + "config.json");
    request->Send();
    co_await request;
    RequestResult r = request->result();
    bool failed = r == RequestResult::ConnectionError || r == RequestResult::ProtocolError ||
                  r == RequestResult::DataProcessingError;
    *applied = !failed && SetConfig(request->text());
    request->Dispose();
}

// The first matching name wins. With names [a, b] and versions [3], a gives 3, while b and any
// unknown name give -1.
int32_t AppConst::getSubAppVersion(const std::string& subappName) {
    const Config& c = config();
    for (size_t i = 0; i < c.subappName.size(); ++i)
        if (c.subappName[i] == subappName) return i < c.subappVersion.size() ? c.subappVersion[i] : -1;
    return -1;
}

// A one-line summary for the log; DebugMode, UpdateMode and subappVersion are not part of it.
std::string AppConst::Config::Describe() const {
    std::string names = "[";
    for (size_t i = 0; i < subappName.size(); ++i) names += (i ? ", " : "") + subappName[i];
    names += "]";
    return "wrapVersion:" + std::to_string(wrapVersion) + "     resVersion:" + std::to_string(resVersion) +
           "     timeOut:" + std::to_string(timeOut) + "     eventLevel:" + std::to_string(eventLevel) +
           "   testLocalUrl:" + (testLocalUrl ? "True" : "False") + "  iosLocalPro:" + iosLocalPro +
           "  androidLocalPro:" + androidLocalPro + "  subappName:" + names;
}

void AppConst::Config::Print() const { Log::Info(Describe()); }

}  // namespace vorn
