#pragma once
// Records of the content delivery: content servers, the server lists in force,
// and sub-app queue entries.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/core/export.h"
#include "vorn/core/fs.h"

namespace vorn {

// One content server: base address ending in "/", the text that stands for "/"
// inside paths on this server, and a query appended to requests (without "?").
struct VORN_API ConfigUrls_Vorn {
    std::string url;
    std::string slash = "/";
    std::string suffix;
};

struct VORN_API RemoteConfig_Vorn {
    std::vector<ConfigUrls_Vorn> urls;       // production list
    std::vector<ConfigUrls_Vorn> test_urls;  // test list

    // Parses {"urls":[{"url","slash","suffix"}…], "test_urls":[…]}; a missing
    // list is empty. Empty with `error` set when the text does not fit.
    static std::optional<RemoteConfig_Vorn> Parse(const std::string& text, std::string* error = nullptr);
};

struct VORN_API SubAppConfig {
    std::string _ProjectName;
    int32_t _Version = 0;
    bool operator==(const SubAppConfig&) const = default;
};

// A pack's checksum list: "path|md5" lines (see docs/content-format.md).
struct VORN_API ChecksumEntry {
    std::string path;      // text before the first "|"
    std::string checksum;  // the second field, trimmed
};
struct VORN_API ChecksumList {
    std::vector<std::string> lines;      // the text split at line feeds, as received
    std::vector<ChecksumEntry> entries;  // the usable lines, in order
    static ChecksumList Parse(const std::string& text);
};

// White space (spaces, tabs, line ends) removed from both ends.
VORN_API std::string TrimText(const std::string& s);
VORN_API std::string_view TrimView(std::string_view s);
// The fields of `s` between the separators (one field when there is none).
VORN_API std::vector<std::string> SplitText(const std::string& s, char sep);
// Removes a file or a folder with its contents, quietly when it is not there;
// under the data folder through the no-follow walk (a planted link is removed,
// not what it names). Needs the current engine.
VORN_API void RemovePath(const std::string& path);

// Why a request did not end in a whole 200: "HTTP 404" for an answer with
// another status, else the HTTP client's error text.
class WebRequest;
VORN_API std::string DescribeRequestFailure(WebRequest& request);

// "level" and "Level" replaced by `with` (analytics ids of sub-apps).
VORN_API std::string ReplaceLevel(const std::string& id, const std::string& with, bool bothCases = true);

}  // namespace vorn
