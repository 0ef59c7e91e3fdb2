#pragma once
// Size and modification time of a file, to notice that it was replaced or
// changed since it was last looked at.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace vorn {

using FileStamp = std::pair<uintmax_t, int64_t>;  // size, modification time (file clock ticks)

// Empty when the file cannot be looked at.
inline std::optional<FileStamp> StampOf(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    auto time = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return FileStamp{size, static_cast<int64_t>(time.time_since_epoch().count())};
}

}  // namespace vorn
