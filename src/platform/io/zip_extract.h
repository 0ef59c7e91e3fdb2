#pragma once
// ZIP extraction (libzip). Every entry goes under the target folder: folders
// are created, files are streamed to disk through a temporary name that no
// entry can have (it holds a control character, which entry paths may not) and
// renamed over what was there. Entries under "__MACOSX/" are skipped.
//
// Entry paths are checked before anything is written: an absolute path, a ".."
// or "." segment, an empty segment, a backslash, a drive letter or a symbolic
// link refuses the whole archive (false, with a log line naming the entry).
// Existing symbolic links inside the target folder are never followed.
//
// Touches no engine state: safe to run on a worker thread.
#include <cstdint>
#include <functional>
#include <string>

namespace vorn {

struct ZipExtractOptions {
    // Called after each written entry with (entries done, entries in the archive).
    std::function<void(size_t, size_t)> progress;
    // When set (a folder name such as "level3"), every entry must be that
    // folder or lie under it; any other entry refuses the whole archive.
    std::string entryRoot;
};

bool ExtractZip(const std::string& archivePath, const std::string& targetDir, std::string* error = nullptr,
                const ZipExtractOptions& options = {});

// The same from an archive held in memory (the fuzz harness uses it).
bool ExtractZipFromMemory(const void* data, size_t size, const std::string& targetDir, std::string* error = nullptr);

// The check applied to every entry name (without a trailing "/" for folders).
bool IsSafeEntryPath(const std::string& name);

}  // namespace vorn
