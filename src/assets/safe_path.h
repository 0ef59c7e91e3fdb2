#pragma once
// Relative content paths from outside (bundle URLs, asset paths, manifest
// entries) must stay inside their folder.
#include <string>

namespace vorn {

// False for empty paths, absolute paths, backslashes, NUL, empty segments,
// "." and ".." segments.
inline bool IsSafeRelativePath(const std::string& p) {
    if (p.empty() || p.front() == '/') return false;
    size_t start = 0;
    while (true) {
        size_t end = p.find('/', start);
        std::string seg = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (seg.empty() || seg == "." || seg == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    for (char c : p)
        if (c == '\\' || c == '\0') return false;
    return true;
}

}  // namespace vorn
