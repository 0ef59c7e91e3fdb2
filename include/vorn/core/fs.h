#pragma once
// File helpers shared by the engine layer: whole-file reads and the atomic
// replace (temporary copy path + "_", flush, rename).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "vorn/core/export.h"

namespace vorn {

// A relative path from outside that may be used below a folder: not empty, not
// absolute, no "..", "." or empty segments, no backslashes, drive letters or
// control characters.
VORN_API bool IsSafeRelativePath(const std::string& path);

}  // namespace vorn

namespace vorn::fs {

VORN_API std::optional<std::string> ReadText(const std::string& path, std::string* error = nullptr);
VORN_API std::optional<std::vector<uint8_t>> ReadBytes(const std::string& path, std::string* error = nullptr);
// Writes path + "_", flushes it to disk and renames it over path. With
// `durable` false the flush is left to the system (the rename still makes the
// file appear whole or not at all to every process).
VORN_API bool WriteAtomic(const std::string& path, const void* data, size_t size, std::string* error = nullptr,
                 bool durable = true);
// Flushes everything written to the file system holding `path` (one call for
// many files, before a record that names them is written).
VORN_API bool SyncFileSystem(const std::string& path);
inline bool WriteAtomic(const std::string& path, const std::string& text, std::string* error = nullptr) {
    return WriteAtomic(path, text.data(), text.size(), error);
}
VORN_API bool CreateDirectories(const std::string& path);
VORN_API bool Exists(const std::string& path);

}  // namespace vorn::fs
