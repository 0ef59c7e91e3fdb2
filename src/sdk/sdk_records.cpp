/*
 * Turns promotion configuration text into typed records and provides the helpers used to compare
 * configurations, name files and events, sort by rank and split ad unit lists. Configuration text
 * first passes ParseObject, which rejects deep nesting, bad JSON and non-objects; the readers then
 * copy members over default values, so a missing member does not fail a parse. The comparison uses
 * the same parsing step but looks at most members in raw form. The parsers for the two single
 * remote values are stricter and throw. Default ad units come from the current engine's settings
 * when there is an engine, so the same text can give different records with and without one.
 */
#include "vorn/sdk/sdk_records.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "vorn/core/engine.h"
#include "vorn/core/settings.h"
#include "vorn/io/json.h"

namespace vorn {

using nlohmann::json;

namespace {

// A text member: strings as they are, numbers and booleans in their JSON form,
// anything else (missing, null) keeps the default.
void Text(const json& o, const char* key, std::string& out) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return;
    // dump gives the JSON form of a value that is not a string: 5 becomes "5" and true becomes
    // "true". An array or object becomes its JSON text too.
    out = it->is_string() ? it->get<std::string>() : it->dump();
}

// Leaves out untouched when the member is missing, null, a boolean or a text that holds no number,
// so the caller's initial value acts as the default. Fractions are cut toward zero: 2.9 gives 2.
void Int(const json& o, const char* key, int32_t& out) {
    auto it = o.find(key);
    if (it == o.end()) return;
    if (it->is_number_integer())
        out = static_cast<int32_t>(it->get<int64_t>());
    else if (it->is_number())
        out = static_cast<int32_t>(it->get<double>());
    else if (it->is_string()) {
        try {
            // stoi reads leading digits, so "12abc" gives 12. It throws for "abc" and for values
            // beyond int, and the empty handler then keeps the default.
            out = std::stoi(it->get<std::string>());
        } catch (const std::exception&) {
        }
    }
}

// The "apps" array of a list member; empty when missing.
const json& Apps(const json& root, const char* key) {
    // Static because the function returns a reference, which must outlive the call. In the other
    // case the reference points into root, so root has to stay alive while the result is used.
    static const json empty = json::array();
    auto it = root.find(key);
    if (it == root.end() || !it->is_object()) return empty;
    auto a = it->find("apps");
    return a != it->end() && a->is_array() ? *a : empty;
}

// icon is the address to download and icon_name the file name on disk. Here the configuration
// gives the name itself, whereas promotions and banners derive theirs from the URL.
MoregameStruct ReadMoregame(const json& o) {
    MoregameStruct m;
    Text(o, "app_type", m.app_type);
    Text(o, "store_id", m.store_id);
    Text(o, "pt", m.pt);
    Text(o, "bundle_app_install_num", m.bundle_app_install_num);
    Text(o, "icon_name", m.icon_name);
    Text(o, "deeplink", m.deeplink);
    Text(o, "icon", m.icon);
    return m;
}

// Only configuration members are read. The file names and exist flags are filled later by
// AddMoregameIconAndVitial, and leftFrequency by InitData.
VitialStruct ReadVitial(const json& o) {
    VitialStruct v;
    Text(o, "video_click_url", v.video_click_url);
    Text(o, "image_click_url", v.image_click_url);
    Text(o, "store_id", v.store_id);
    Text(o, "format", v.format);
    Text(o, "icon_download_url", v.icon_download_url);
    Text(o, "gif_download_url", v.gif_download_url);
    Int(o, "rank", v.rank);
    Text(o, "gif_click_url", v.gif_click_url);
    Int(o, "frequency", v.frequency);
    Text(o, "image_download_url", v.image_download_url);
    Text(o, "type", v.type);
    Text(o, "deeplink", v.deeplink);
    Text(o, "video_download_url", v.video_download_url);
    Text(o, "pre_order", v.pre_order);
    Text(o, "app_name", v.app_name);
    return v;
}

ScrollingBannerStruct ReadBanner(const json& o) {
    ScrollingBannerStruct b;
    Text(o, "store_id", b.store_id);
    Text(o, "icon_download_url", b.icon_download_url);
    Text(o, "gif_download_url", b.gif_download_url);
    Text(o, "app_name", b.app_name);
    Text(o, "gif_click_url", b.gif_click_url);
    Int(o, "rank", b.rank);
    Int(o, "frequency", b.frequency);
    Text(o, "type", b.type);
    return b;
}

// Starts from the defaults, so a partial remote_config replaces only the members it names. The
// split unit lists are not filled here; InitRemote derives them.
RemoteStruct ReadRemote(const json& root) {
    RemoteStruct r = RemoteStruct::Defaults();
    auto it = root.find("remote_config");
    if (it == root.end() || !it->is_object()) return r;
    const json& o = *it;
    Text(o, "ADS_APP_ID", r.ADS_APP_ID);
    Text(o, "APP_IDS", r.APP_IDS);
    Text(o, "PHONE_BANNER_IDS", r.PHONE_BANNER_IDS);
    Text(o, "PHONE_REWARDED_IDS", r.PHONE_REWARDED_IDS);
    Text(o, "PHONE_INTERSTITIAL_CROSS_IDS", r.PHONE_INTERSTITIAL_CROSS_IDS);
    Text(o, "PAD_REWARDED_IDS", r.PAD_REWARDED_IDS);
    Text(o, "PAD_INTERSTITIAL_CROSS_IDS", r.PAD_INTERSTITIAL_CROSS_IDS);
    Text(o, "PAD_BANNER_IDS", r.PAD_BANNER_IDS);
    Int(o, "BANNER_TIMER", r.BANNER_TIMER);
    Int(o, "INTERSTITIAL_REWARDED_TIMER", r.INTERSTITIAL_REWARDED_TIMER);
    return r;
}

// Returns a value only for a JSON object. The error pointer may be null, as in
// PromotionConfigDiffers, so each write to it is guarded.
std::optional<json> ParseObject(const std::string& text, std::string* error) {
    if (!vorn::JsonDepthWithin(text)) {  // refused before a document is built
        if (error) *error = "nested deeper than " + std::to_string(vorn::kMaxJsonDepth) + " levels";
        return std::nullopt;
    }
    // The last argument turns exceptions off; bad input comes back as a discarded value, which the
    // next line tests for.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = "not valid JSON";
        return std::nullopt;
    }
    if (!j.is_object()) {
        if (error) *error = "not a JSON object";
        return std::nullopt;
    }
    return j;
}

// A member compared exactly: missing and null are the same, and differ from "".
json Raw(const json& o, const char* key) {
    auto it = o.find(key);
    return it == o.end() ? json() : *it;
}

// Element by element in `order`; the `ints` members compare as numbers.
bool ListsDiffer(const json& a, const json& b, std::initializer_list<const char*> ints,
                 std::initializer_list<const char*> order) {
    // Position matters: the same entries in another order count as different.
    if (a.size() != b.size()) return true;
    for (size_t i = 0; i < a.size(); ++i) {
        for (const char* key : order) {
            // The keys are compared as text because two equal literals need not share one address.
            bool isInt = std::find_if(ints.begin(), ints.end(), [&](const char* k) { return std::string(k) == key; }) !=
                         ints.end();
            if (isInt) {
                // Read through Int, so 3 and "3" are equal, and a missing rank equals 0.
                int32_t x = 0, y = 0;
                if (a[i].is_object()) Int(a[i], key, x);
                if (b[i].is_object()) Int(b[i], key, y);
                if (x != y) return true;
            } else {
                // Text members are compared in raw form, so 5 and "5" differ here although Text
                // reads both as "5". An element that is not an object counts as having no members.
                json x = a[i].is_object() ? Raw(a[i], key) : json();
                json y = b[i].is_object() ? Raw(b[i], key) : json();
                if (x != y) return true;
            }
        }
    }
    return false;
}

}  // namespace

// Without a current engine the built-in test units are used directly. Tablet units repeat the
// phone ones; members not assigned here, such as the banner units and timers, keep the initial
// values of the struct.
RemoteStruct RemoteStruct::Defaults() {
    RemoteStruct r;
    Engine* e = Engine::CurrentOrNull();
    auto get = [&](const char* key, const char* def) {
        return e ? e->settings().GetString(key, def) : std::string(def);
    };
    r.ADS_APP_ID = get("ads_app_id", "vorn-test-app");
    r.PHONE_REWARDED_IDS = get("ads_default_rewarded", "VORNTEST-rewarded-default");
    r.PHONE_INTERSTITIAL_CROSS_IDS = get("ads_default_interstitial", "VORNTEST-interstitial-default");
    r.PAD_REWARDED_IDS = r.PHONE_REWARDED_IDS;
    r.PAD_INTERSTITIAL_CROSS_IDS = r.PHONE_INTERSTITIAL_CROSS_IDS;
    return r;
}

// Fails only when ParseObject does. A missing or malformed list becomes an empty one, and array
// elements that are not objects are dropped, so a list can be shorter than its array in the file.
std::optional<PromotionConfig> PromotionConfig::Parse(const std::string& text, std::string* error) {
    auto j = ParseObject(text, error);
    if (!j) return std::nullopt;
    PromotionConfig c;
    c.remote_config = ReadRemote(*j);
    for (auto& o : Apps(*j, "more_games"))
        if (o.is_object()) c.more_games.push_back(ReadMoregame(o));
    for (auto& o : Apps(*j, "vitial_phone"))
        if (o.is_object()) c.vitial_phone.push_back(ReadVitial(o));
    for (auto& o : Apps(*j, "vitial_tablet"))
        if (o.is_object()) c.vitial_tablet.push_back(ReadVitial(o));
    for (auto& o : Apps(*j, "scrolling_banner"))
        if (o.is_object()) c.scrolling_banner.push_back(ReadBanner(o));
    return c;
}

// CheckDataUpdate uses this to decide whether the daily budgets start over. A text that does not
// parse counts as different. Only the full-screen list of this device class is compared, so an
// edit to the tablet list changes nothing on a phone.
bool PromotionConfigDiffers(const std::string& a, const std::string& b, bool tablet) {
    auto ja = ParseObject(a, nullptr), jb = ParseObject(b, nullptr);
    if (!ja || !jb) return true;
    // The remote part is compared after defaults are filled in, so leaving a member out equals
    // spelling out its default value.
    RemoteStruct ra = ReadRemote(*ja), rb = ReadRemote(*jb);
    if (ra.ADS_APP_ID != rb.ADS_APP_ID || ra.APP_IDS != rb.APP_IDS || ra.PHONE_BANNER_IDS != rb.PHONE_BANNER_IDS ||
        ra.PHONE_REWARDED_IDS != rb.PHONE_REWARDED_IDS ||
        ra.PHONE_INTERSTITIAL_CROSS_IDS != rb.PHONE_INTERSTITIAL_CROSS_IDS ||
        ra.PAD_REWARDED_IDS != rb.PAD_REWARDED_IDS || ra.PAD_INTERSTITIAL_CROSS_IDS != rb.PAD_INTERSTITIAL_CROSS_IDS ||
        ra.PAD_BANNER_IDS != rb.PAD_BANNER_IDS || ra.BANNER_TIMER != rb.BANNER_TIMER ||
        ra.INTERSTITIAL_REWARDED_TIMER != rb.INTERSTITIAL_REWARDED_TIMER)
        return true;
    if (ListsDiffer(Apps(*ja, "more_games"), Apps(*jb, "more_games"), {},
                    {"app_type", "store_id", "pt", "bundle_app_install_num", "icon_name", "deeplink", "icon"}))
        return true;
    const char* vitial = tablet ? "vitial_tablet" : "vitial_phone";
    if (ListsDiffer(Apps(*ja, vitial), Apps(*jb, vitial), {"rank", "frequency"},
                    {"video_click_url", "image_click_url", "store_id", "format", "icon_download_url",
                     "gif_download_url", "rank", "gif_click_url", "frequency", "image_download_url", "type", "deeplink",
                     "video_download_url", "pre_order", "app_name"}))
        return true;
    return ListsDiffer(Apps(*ja, "scrolling_banner"), Apps(*jb, "scrolling_banner"), {"rank", "frequency"},
                       {"store_id", "icon_download_url", "gif_download_url", "app_name", "gif_click_url", "rank",
                        "frequency", "type"});
}

// Unlike PromotionConfig::Parse this throws on bad input, so callers must be ready to catch. A
// JSON null is valid and gives no value, which differs from "{}", which gives a key with nothing
// set.
std::optional<CommonKey> ParseCommonKey(const std::string& text) {
    if (!vorn::JsonDepthWithin(text)) throw std::runtime_error("common_key is nested too deep");
    json j = json::parse(text);  // throws on bad JSON
    if (j.is_null()) return std::nullopt;
    if (!j.is_object()) throw std::runtime_error("common_key is not a JSON object");
    CommonKey k;
    auto it = j.find("CloseBtns");
    // A missing or null member leaves CloseBtns at its initial value, while an empty array assigns
    // an empty list. One wrong element rejects the whole text.
    if (it != j.end() && !it->is_null()) {
        if (!it->is_array()) throw std::runtime_error("CloseBtns is not an array");
        std::vector<CloseBtnsStruct> list;
        for (auto& o : *it) {
            if (!o.is_object()) throw std::runtime_error("CloseBtns holds a value that is not an object");
            CloseBtnsStruct c;
            Text(o, "closeBtnColor", c.closeBtnColor);
            Text(o, "closeBtnScale", c.closeBtnScale);
            list.push_back(c);
        }
        k.CloseBtns = std::move(list);
    }
    return k;
}

// Follows the same rules as ParseCommonKey: throws on bad input and gives no value for null. The
// member is read through Text, so a bare 2 is accepted and becomes "2".
std::optional<Newest_version> ParseNewestVersion(const std::string& text) {
    if (!vorn::JsonDepthWithin(text)) throw std::runtime_error("newest_version is nested too deep");
    json j = json::parse(text);
    if (j.is_null()) return std::nullopt;
    if (!j.is_object()) throw std::runtime_error("newest_version is not a JSON object");
    Newest_version v;
    Text(j, "newest_version", v.newest_version);
    return v;
}

// "a/b/c.mp4" gives "c.mp4", and a text without a slash is returned whole. A URL ending in a slash
// gives an empty name, which IsPlainFileName then refuses. A query after the name is kept as part
// of it.
std::string FileNameOfUrl(const std::string& url) {
    size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

// Both slash kinds are refused on all platforms, so a name cannot lead into another folder. A NUL
// is refused because system calls that take C strings would stop reading the path there.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// Cuts at the first dot, not the last: "promo.v2.mp4" with rank 3 gives "promo-rank3". Without a
// dot, find returns npos and substr keeps the whole name.
std::string PromotionEventName(const std::string& fileName, int32_t rank) {
    return fileName.substr(0, fileName.find('.')) + "-rank" + std::to_string(rank);
}

// The sort is stable so that entries of equal rank keep their configuration order. InitData stores
// the remaining budgets by position, and an unsteady order could hand a count to the wrong entry.
void SortByRank(std::vector<VitialStruct>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const VitialStruct& a, const VitialStruct& b) { return a.rank < b.rank; });
}

// The result has at least one element: "a,b" gives "a" and "b", "a," gives "a" and an empty text,
// and an empty list gives one empty text. Spaces around a comma are kept.
std::vector<std::string> SplitUnits(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t comma = list.find(',', start);
        out.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace vorn
