#include "vorn/common/util_vorn.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>

#include "platform/core/format.h"
#include "platform/io/digest.h"
#include "vorn/assets/asset_bundle_manager_vorn.h"
#include "vorn/assets/res_manager_vorn.h"
#include "vorn/common/sqlite.h"
#include "vorn/core/engine.h"
#include "vorn/core/fs.h"
#include "vorn/core/settings.h"
#include "vorn/gamekit/audio_manager_vorn.h"
#include "vorn/io/json.h"

namespace vorn {

namespace {
// State of one engine. isIOS is a switch that IsAndroid and IsIOS consult only in editor mode; on
// a device the real platform decides.
struct UtilState {
    bool hasPopup = false;
    bool isIOS = true;
    std::mt19937_64 rng{std::random_device{}()};
};
UtilState& State() { return Engine::Current().State<UtilState>(); }

SQLiteExtension::SQLite& KV() { return SQLiteExtension::SQLite::Instance(); }

// Gives the record's index as text, so the number 7 and the string "7" compare equal. A record
// without an index gives empty text and therefore matches other records without one. The replace
// handler keeps dump from throwing on bad UTF-8.
std::string IndexText(const nlohmann::ordered_json& record) {
    if (!record.is_object() || !record.contains("index")) return {};
    const nlohmann::ordered_json& v = record["index"];
    return v.is_string() ? v.get<std::string>() : v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The number a value stands for; false for anything that is not a number, bool or decimal text.
bool ToDouble(const nlohmann::json& o, double& out) {
    if (o.is_number()) {
        out = o.get<double>();
        return true;
    }
    if (o.is_boolean()) {
        out = o.get<bool>() ? 1 : 0;
        return true;
    }
    // Only spaces are trimmed from the ends; tabs and line breaks go to ParseDouble as they are.
    if (o.is_string()) {
        std::string t = o.get<std::string>();
        while (!t.empty() && t.front() == ' ') t.erase(t.begin());
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return ParseDouble(t, out);
    }
    return false;
}

template <class I>
I ToInteger(const nlohmann::json& o, const char* what) {
    if (o.is_number_integer()) {
        // Unsigned values are read as uint64_t, since one above the int64_t maximum would change
        // its value if read as signed.
        if (o.is_number_unsigned()) {
            uint64_t u = o.get<uint64_t>();
            if (u <= static_cast<uint64_t>(std::numeric_limits<I>::max())) return static_cast<I>(u);
        } else {
            int64_t v = o.get<int64_t>();
            if (v >= std::numeric_limits<I>::min() && v <= std::numeric_limits<I>::max()) return static_cast<I>(v);
        }
        Log::Error(std::string(what) + ": value out of range: " + o.dump());
        return 0;
    }
    // Text is tried as a 64-bit integer before the double route, because a double holds whole
    // numbers exactly only up to 2^53: "9007199254740993" would come out as 9007199254740992. Text
    // that fails here or exceeds the range is not reported yet; it falls through to the checks
    // below.
    if (o.is_string()) {
        int64_t v = 0;
        if (ParseInt64(o.get<std::string>(), v) && v >= std::numeric_limits<I>::min() &&
            v <= std::numeric_limits<I>::max())
            return static_cast<I>(v);
    }
    double d = 0;
    // NaN and infinity are refused here, since converting them to an integer is undefined.
    if (!ToDouble(o, d) || !std::isfinite(d)) {
        Log::Error(std::string(what) + ": not a number: " + o.dump());
        return 0;
    }
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    double r = std::nearbyint(d);  // ties to even
    // The upper bound is written as minus the minimum, a power of two that a double holds exactly.
    // The int64_t maximum itself would round up to 2^63 as a double, and a plain "greater than"
    // test would then let 2^63 through to an overflowing cast.
    if (r < static_cast<double>(std::numeric_limits<I>::min()) ||
        r >= -static_cast<double>(std::numeric_limits<I>::min())) {
        Log::Error(std::string(what) + ": value out of range: " + o.dump());
        return 0;
    }
    return static_cast<I>(r);
}
}  // namespace

bool Util_Vorn::hasPopup_Vorn() { return State().hasPopup; }
void Util_Vorn::set_hasPopup_Vorn(bool v) { State().hasPopup = v; }
bool Util_Vorn::gIsIOS_Vorn() { return State().isIOS; }
void Util_Vorn::set_gIsIOS_Vorn(bool v) { State().isIOS = v; }

bool Util_Vorn::gGetAudioIsOn() { return KV().GetValue("mainapp", "audioToggle", true); }

void Util_Vorn::gSetAudio(bool isOn) {
    KV().SetValue("mainapp", "audioToggle", isOn);
    AudioManager_Vorn* am = AudioManager_Vorn::Instance();
    am->set_volume_Vorn(isOn ? 1.0f : 0.0f);
    am->set_bgMusicVolume(isOn ? 1.0f : 0.0f);
}

void Util_Vorn::gEnterApp(const std::string& appId, const std::string& bundleUrl, const std::string& sceneName,
                          const std::string& ver) {
    // The version is parsed before anything is stored, so a bad one leaves the previous hand-over
    // values and the current scene untouched.
    int32_t version = 0;
    if (!ParseInt32(ver, version)) {
        Log::Error("gEnterApp: the version '" + ver + "' of " + appId + " is not a decimal integer");
        return;
    }
    std::string id = appId;
    // Lowers ASCII letters only, independent of the locale; other bytes of the id stay as they
    // are.
    for (char& c : id)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto& kv = KV();
    // The hand-over values are written before LoadScene, so they are in place when the next scene
    // starts. The version is stored from the parsed number, not from the caller's text.
    kv.SetValue("mainapp", "nextApp", id);
    kv.SetValue("mainapp", "nextAppBundleName", bundleUrl);
    kv.SetValue("mainapp", "nextAppSceneName", sceneName);
    kv.SetValue("mainapp", "nextAppVersion", version);
    Engine& e = Engine::Current();
    if (GameObject* page = e.Find("[LoadingPage]")) e.Destroy(page);
    e.LoadScene("MainApp_LoadingPage");
}

// The callback runs only after the page has been created. When the bundle or its template cannot
// be loaded there is just a log entry, so a caller must not wait on the callback as a sign that
// the attempt ended.
void Util_Vorn::LoadScene(std::function<void()> callback) {
    AssetBundleManager_Vorn::Instance()->LoadAsset(
        "mainapp/mainapp_loadingpage_assets.bndl",
        [callback](AssetBundle* bundle) {
            Engine& e = Engine::Current();
            GameObject* go = InstantiateTemplate(e, bundle, "LoadingPage");
            if (!go) {
                Log::Error("LoadScene: no template LoadingPage" + std::string(bundle ? " in " + bundle->name : ""));
                return;
            }
            // Resets scale, rotation and position, so the page does not depend on the placement
            // saved in the template.
            go->transform()->SetLocalScale({1, 1, 1});
            go->transform()->SetLocalRotation({});
            go->transform()->SetLocalPosition({0, 0, 0});
            if (callback) callback();
        },
        [](const std::string& url) { Log::Error("LoadScene: cannot load " + url); });
}

// Builds an object whose values are all strings and passes it to the JSON overload, which does the
// storing.
void Util_Vorn::RefreshPlayerMsg(const StringMap& dic) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    for (auto& [k, v] : dic) o[k] = v;
    RefreshPlayerMsg(o);
}

// Replaces the stored record with the same index, or appends the message when there is none. With
// stored indexes 1 and 2, a message with index "2" replaces the second and the list stays at two;
// index 3 makes it three.
void Util_Vorn::RefreshPlayerMsg(const nlohmann::ordered_json& msg) {
    // The writer refuses text that is not UTF-8; such a record is not stored.
    try {
        (void)msg.dump();
    } catch (const nlohmann::json::exception& e) {
        Log::Error(std::string("RefreshPlayerMsg: refused, the record is not valid JSON text: ") + e.what());
        return;
    }
    // The text "null" stands for "no list yet" and starts an empty array without a warning.
    std::string stored = KV().GetValue("mainapp", "npcconfig", std::string("null"));
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    if (stored != "null") {
        // Text that does not parse becomes a JSON null, so the array test below handles broken
        // text and a wrong type alike. The old content is then lost with the next write.
        list = ParseJsonOrdered(stored).value_or(nlohmann::ordered_json());
        if (!list.is_array()) {
            Log::Warning("RefreshPlayerMsg: npcconfig is not a JSON array; starting a new one");
            list = nlohmann::ordered_json::array();
        }
    }
    std::string index = IndexText(msg);
    bool matched = false;
    // The loop does not stop at the first match, so when several stored records share the index,
    // each of them becomes a copy of the message.
    for (auto& r : list)
        if (IndexText(r) == index) {
            r = msg;
            matched = true;
        }
    if (!matched) list.push_back(msg);
    Log::Error("RefreshPlayerMsg-----" + std::to_string(list.size()));
    // The whole list is written back as one compact text. This dump replaces bad bytes instead of
    // throwing, which is why the strict dump at the top has to come first: it keeps a bad message
    // from being stored in altered form.
    KV().SetValue("mainapp", "npcconfig", list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Util_Vorn::ClearMemory() {
    // Unloading goes first, so that cached sounds whose clips it frees already test empty in the
    // next step and leave the table. A later request for such a sound loads it again.
    if (ResManager_Vorn* res = ResManager_Vorn::Existing()) res->UnloadUnusedAssets();
    std::erase_if(audioTab_Vorn(), [](const auto& entry) { return !entry.second; });
}

void Util_Vorn::ClearChild(Transform* parent) {
    if (!parent) return;
    Engine& e = Engine::Current();
    // Runs from the last child to the first, so the indexes still to be visited stay valid even if
    // destroying a child removes it from the parent at once.
    for (int i = parent->childCount(); i-- > 0;) e.Destroy(parent->GetChild(i)->gameObject());
}

std::string Util_Vorn::md5(const std::string& source) { return Md5Hex(source); }

std::string Util_Vorn::md5file(const std::string& file) {
    std::string error;
    // An unreadable file gives an empty string, which can never be a real digest; compare against
    // that before using the result.
    auto hex = Md5FileHex(file, &error);
    if (!hex) {
        Log::Error("md5file() fail, error:" + error);
        return {};
    }
    return *hex;
}

std::string Util_Vorn::GetTimeString() { return std::to_string(Engine::Current().NowMs()); }

std::string Util_Vorn::GUID() { return NewGuid(); }

std::string Util_Vorn::Uid(const std::string& uid) {
    // Returns what follows the last underscore: "a_b_42" gives "42", "a_" gives an empty string,
    // and text without an underscore comes back whole.
    size_t p = uid.rfind('_');
    return p == std::string::npos ? uid : uid.substr(p + 1);
}

bool Util_Vorn::HaveDirectory(const std::string& dir) {
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec);
}

bool Util_Vorn::DeleteDirectory(const std::string& dir, bool recursive) {
    std::error_code ec;
    // remove_all returns the number of removed entries, and its largest value on failure, so
    // "greater than 0" alone would look like success; the test of ec in the return is what rules
    // that out. A missing path is no error and gives false without a log entry. Without
    // `recursive`, a directory that still has content is an error.
    bool ok = recursive ? std::filesystem::remove_all(dir, ec) > 0 : std::filesystem::remove(dir, ec);
    if (ec) Log::Error("DeleteDirectory " + dir + ": " + ec.message());
    return ok && !ec;
}

bool Util_Vorn::DeleteFile(const std::string& path) {
    std::error_code ec;
    // A missing file gives false without a log entry, because remove does not treat that as an
    // error.
    bool ok = std::filesystem::remove(path, ec);
    if (ec) Log::Error("DeleteFile " + path + ": " + ec.message());
    return ok;
}

std::string Util_Vorn::GetFileText(const std::string& path) {
    std::string error;
    // An unreadable file and an empty one both give an empty string; only the log entry tells them
    // apart.
    auto text = fs::ReadText(path, &error);
    if (!text) {
        Log::Error("GetFileText " + path + ": " + error);
        return {};
    }
    return *text;
}

bool Util_Vorn::WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // A bare file name such as "a.png" has no parent path, and then no folder needs to be made.
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty() && !fs::CreateDirectories(parent.string())) {
        Log::Error("WriteBytes: cannot make the folder of " + path);
        return false;
    }
    std::string error;
    if (!fs::WriteAtomic(path, bytes.data(), bytes.size(), &error)) {
        Log::Error("WriteBytes " + path + ": " + error);
        return false;
    }
    return true;
}

// The result ends in a slash, so callers append a name directly. Mobile platforms get the
// persistent folder, others the packaged one.
std::string Util_Vorn::DataPath() {
    const AppInfo& a = Engine::Current().app();
    return (IsMobile() ? a.persistentDataPath : a.streamingAssetsPath) + "/";
}

std::string Util_Vorn::GetRelativePath() {
    const AppInfo& a = Engine::Current().app();
    return IsMobile() ? "file:///" + DataPath() : "file://" + a.streamingAssetsPath + "/";
}

std::string Util_Vorn::AppContentPath() {
    Engine& e = Engine::Current();
    const AppInfo& a = e.app();
    // The app's data folder: a setting, else the folder that holds the packaged folder.
    std::string dataFolder =
        e.settings().GetString("app_data_path", std::filesystem::path(a.streamingAssetsPath).parent_path().string());
    if (a.platform == RuntimePlatform::IPhonePlayer) return dataFolder + "/Raw/";
    if (a.platform == RuntimePlatform::Android) return "jar:file://" + dataFolder + "!/assets/";
    return dataFolder + "/";
}

// Lists the names of regular files directly inside the folder, without descending. The order is
// whatever the file system yields, so sort the result where order matters.
std::vector<std::string> Util_Vorn::GetAllFilesName(const std::string& path) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
        Log::Error("文件名:" + path + "不存在！");
        return out;
    }
    // The error_code forms keep the walk from throwing. If stepping fails, the loop ends and the
    // names gathered so far are returned.
    for (auto it = std::filesystem::directory_iterator(path, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        // An entry whose type cannot be read is skipped; the following increment sets ec anew, so
        // the walk goes on.
        if (!it->is_regular_file(ec)) continue;
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || name[0] == '_') continue;
        // The length test keeps size() - 5 from wrapping below zero on short names.
        if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".meta") == 0) continue;
        out.push_back(name);
    }
    return out;
}

bool Util_Vorn::CheckIsHaveFilesName(const std::string& path, const std::string& name) {
    if (!HaveDirectory(path)) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(path + "/" + name + ".png", ec) ||
           std::filesystem::is_regular_file(path + "/" + name + ".jpg", ec);
}

// Reads up to three comma-separated numbers as red, green and blue; alpha is 1 and further fields
// are ignored. A field that is not a number becomes 0, while a field that is absent keeps its
// default. "0.5,x" therefore gives 0.5, 0 and 0.87.
Color Util_Vorn::FormatColor(const std::string& text) {
    float fields[3] = {1.0f, 0.87f, 0.87f};
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        if (start > text.size()) break;
        size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double v = 0;
        fields[i] = ToDouble(nlohmann::json(part), v) ? static_cast<float>(v) : 0.0f;
        if (comma == std::string::npos) {
            // Puts start past the end, which makes the next round stop. After a trailing comma
            // start equals the size instead, so one more, empty field is still read.
            start = text.size() + 1;
        } else {
            start = comma + 1;
        }
    }
    return {fields[0], fields[1], fields[2], 1.0f};
}

int32_t Util_Vorn::Int(const nlohmann::json& o) { return ToInteger<int32_t>(o, "Int"); }
int64_t Util_Vorn::Long(const nlohmann::json& o) { return ToInteger<int64_t>(o, "Long"); }

float Util_Vorn::Float(const nlohmann::json& o) {
    double d = 0;
    if (!ToDouble(o, d)) {
        Log::Error("Float: not a number: " + o.dump());
        return 0;
    }
    // Narrowed to float first, then rounded to two decimals with exact halves going to the even
    // digit: 0.125 becomes 12.5, then 12, and returns 0.12, while 0.375 returns 0.38.
    double f = static_cast<float>(d);
    return static_cast<float>(std::nearbyint(f * 100.0) / 100.0);
}

// The upper bound is excluded: RandomInt(1, 4) gives 1, 2 or 3. The distribution includes both
// ends, hence max - 1, which cannot underflow because max is greater than min at that point. An
// empty or reversed range gives min.
int32_t Util_Vorn::RandomInt(int32_t min, int32_t max) {
    if (max <= min) return min;
    std::uniform_int_distribution<int32_t> dist(min, max - 1);
    return dist(State().rng);
}

float Util_Vorn::Random(float min, float max) {
    if (max <= min) return min;
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    double t = dist(State().rng);
    // t stays below 1, but rounding the sum to float can still reach or pass max, so the result is
    // capped. Unlike RandomInt, max itself is a possible result.
    return std::min(max, static_cast<float>(min + (max - min) * t));
}

bool Util_Vorn::IsMobile() {
    RuntimePlatform p = Engine::Current().app().platform;
    return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}

bool Util_Vorn::IsEditor() { return Engine::Current().settings().Get<bool>("editor", false); }

bool Util_Vorn::IsAndroid() {
    // In editor mode the isIOS flag decides, so exactly one of IsAndroid and IsIOS is true.
    // Elsewhere the real platform decides, and both can be false. IsMobile ignores the flag.
    if (IsEditor()) return !gIsIOS_Vorn();
    return Engine::Current().app().platform == RuntimePlatform::Android;
}

bool Util_Vorn::IsIOS() {
    if (IsEditor()) return gIsIOS_Vorn();
    return Engine::Current().app().platform == RuntimePlatform::IPhonePlayer;
}

bool Util_Vorn::IsChinese() {
    const std::string& l = Engine::Current().app().systemLanguage;
    return l == "ChineseSimplified" || l == "ChineseTraditional" || l == "Chinese";
}

StringMap Util_Vorn::JsonToDictionary(const std::string& json) {
    StringMap out;
    auto j = ParseJsonOrdered(json).value_or(nlohmann::ordered_json());
    if (!j.is_object()) {
        Log::Error("JsonToDictionary: not a JSON object");
        return out;
    }
    // Strings are taken without quotes and other values as compact JSON text:
    // {"a":1,"b":"x","c":[1,2]} gives "1", "x" and "[1,2]".
    for (auto& [k, v] : j.items()) out.Set(k, v.is_string() ? v.get<std::string>() : v.dump());
    return out;
}

// Every value is written as a JSON string, so a number that passed through JsonToDictionary comes
// back quoted.
std::string Util_Vorn::DictionaryToJson(const StringMap& dic) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    for (auto& [k, v] : dic) o[k] = v;
    return o.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> Util_Vorn::JsonToList(const std::string& json) {
    std::vector<std::string> out;
    auto j = ParseJson(json).value_or(nlohmann::json());
    if (!j.is_array()) {
        Log::Error("JsonToList: not a JSON array");
        return out;
    }
    for (auto& v : j) out.push_back(v.is_string() ? v.get<std::string>() : v.dump());
    return out;
}

std::string Util_Vorn::ListToJson(const std::vector<std::string>& list) {
    return nlohmann::json(list).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Accepts an array at the top level only; a JSON object is logged and answered with an empty
// array, as is text that does not parse.
nlohmann::json Util_Vorn::JsonToJObject(const std::string& json) {
    auto j = ParseJson(json).value_or(nlohmann::json());
    if (!j.is_array()) {
        Log::Error("JsonToJObject: not a JSON array");
        return nlohmann::json::array();
    }
    return j;
}

}  // namespace vorn
