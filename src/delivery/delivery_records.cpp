/*
 * Turns delivery texts into values and request failures into readable messages. Server lists
 * arrive as JSON and are accepted whole or rejected with an error, so a caller can keep its
 * earlier configuration. Checksum lists keep their raw lines beside the parsed entries. The small
 * text helpers share no state, and path removal is confined to the data folder.
 */
#include "vorn/delivery/delivery_records.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "delivery/update_plan.h"
#include "vorn/assets/path_util.h"
#include "vorn/io/json.h"
#include "vorn/io/web_request.h"

namespace vorn {

// Returns a view into the caller's text, so that text must outlive the result. Input made up only
// of white space gives an empty view.
std::string_view TrimView(std::string_view s) {
    size_t b = 0, e = s.size();
    auto ws = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (b < e && ws(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && ws(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string TrimText(const std::string& s) { return std::string(TrimView(s)); }

// Empty parts are kept, so the result has one part more than there are separators: "a||b" gives
// "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string> SplitText(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t p = s.find(sep, start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return out;
}

std::string DescribeRequestFailure(WebRequest& r) {
    long code = r.responseCode();
    RequestResult result = r.result();
    // A completed request with a code other than 200 is also described by its code, for example
    // "HTTP 204", because callers such as CheckURL count it as failed.
    if (result == RequestResult::ProtocolError || (result == RequestResult::Success && code != 200))
        return "HTTP " + std::to_string(code);
    std::string error = r.error();
    return error.empty() ? std::string(RequestResultName(result)) : error;
}

void RemovePath(const std::string& path) {
    // Through the no-follow walk: a link planted in the data folder is removed, never what it names.
    fs::RemoveBeneath(PathUtil::persistentFolder(), path);
}

namespace {

bool ParseServers(const nlohmann::json& v, std::vector<ConfigUrls_Vorn>& out, std::string* error) {
    // A missing or null list is valid and leaves the output empty.
    if (v.is_null()) return true;
    if (!v.is_array()) {
        if (error) *error = "server list is not an array";
        return false;
    }
    for (auto& e : v) {
        if (e.is_null()) {
            out.push_back({"", "/", ""});  // a missing entry: skipped by the probe
            continue;
        }
        if (!e.is_object()) {
            if (error) *error = "server entry is not an object";
            return false;
        }
        ConfigUrls_Vorn c;
        // An entry that names no separator gets an empty one, which tells CheckURL and EncodeURL
        // to keep the slashes in the path.
        c.slash = "";
        auto str = [&](const char* key, std::string& field) {
            auto it = e.find(key);
            // A missing or null field keeps its current value; only a value of another type is an
            // error.
            if (it == e.end() || it->is_null()) return true;
            if (!it->is_string()) return false;
            field = it->get<std::string>();
            return true;
        };
        if (!str("url", c.url) || !str("slash", c.slash) || !str("suffix", c.suffix)) {
            if (error) *error = "server entry field is not a string";
            return false;
        }
        out.push_back(std::move(c));
    }
    return true;
}
}  // namespace

std::optional<RemoteConfig_Vorn> RemoteConfig_Vorn::Parse(const std::string& text, std::string* error) {
    auto parsed = ParseJson(text, error);
    if (!parsed) return std::nullopt;
    nlohmann::json& doc = *parsed;
    if (!doc.is_object()) {
        if (error) *error = "not a JSON object";
        return std::nullopt;
    }
    RemoteConfig_Vorn r;
    // Entries are collected in a local object, so a fault in either list discards both.
    if (!ParseServers(doc.value("urls", nlohmann::json()), r.urls, error)) return std::nullopt;
    if (!ParseServers(doc.value("test_urls", nlohmann::json()), r.test_urls, error)) return std::nullopt;
    return r;
}

ChecksumList ChecksumList::Parse(const std::string& text) {
    ChecksumList list;
    list.lines = SplitText(text, '\n');
    // Path and checksum are copied into strings of their own, so the entries do not depend on the
    // lifetime of the input.
    for (const auto& e : ChecksumListView::Parse(text).entries)
        list.entries.push_back({std::string(e.path), std::string(e.checksum)});
    return list;
}

// Replaces each "level" and, with bothCases, each "Level": "level12" with "subapp" gives
// "subapp12". Inserted text is not searched again.
std::string ReplaceLevel(const std::string& id, const std::string& with, bool bothCases) {
    std::string out;
    for (size_t i = 0; i < id.size();) {
        if (id.compare(i, 5, "level") == 0 || (bothCases && id.compare(i, 5, "Level") == 0)) {
            out += with;
            i += 5;
        } else {
            out += id[i++];
        }
    }
    return out;
}

}  // namespace vorn
