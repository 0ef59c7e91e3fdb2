#pragma once
// ZIP extraction (libzip). Every entry goes under the target folder: folders
// are created, files are streamed to disk through a temporary name that no
// entry can have (it holds a control character, which entry paths may not) and
// renamed over what was there. Entries under "__MACOSX/" are skipped.
//
// Entry paths are checked before anything is written: an absolute path, a ".."
// or "." segment, an empty segment, a backslash, a drive letter or a symbolic
// link refuses the whole archive (false, with a log line naming the entry).
// Existing symbolic links inside the target folder (and, with `root`, between
// the root and the target) are never followed.
//
// An archive cannot fill the disk: entries whose data overlap refuse it, an
// entry that unpacks beyond its declared size fails it (nothing more is
// written), and before anything is written the declared sizes must stay under
// `maxTotalBytes`, under the free space of the target's disk minus
// `freeSpaceMargin`, and each entry of 1 MiB or more under `maxRatio` times
// its compressed size.
//
// Touches no engine state: safe to run on a worker thread.
#include <cstdint>
#include <functional>
#include <string>

#include "vorn/core/settings.h"

namespace vorn {

struct ZipExtractOptions {
    // Called after each written entry with (entries done, entries in the archive).
    std::function<void(size_t, size_t)> progress;
    uint64_t maxTotalBytes = InputLimits{}.maxUnpackedBytes;
    uint64_t freeSpaceMargin = InputLimits{}.unpackFreeSpaceMargin;
    double maxRatio = InputLimits{}.maxCompressionRatio;
    // The folder the no-follow walk to the target starts from (the data
    // folder); empty: the target itself.
    std::string root;
    // When set (a folder name such as "level3"), every entry must be that
    // folder or lie under it; any other entry refuses the whole archive.
    std::string entryRoot;

    // The limits of the settings ("max_unpacked_bytes", "unpack_free_space_margin",
    // "max_compression_ratio"), walking from `root`.
    static ZipExtractOptions From(const InputLimits& limits, std::string root = {});
};

bool ExtractZip(const std::string& archivePath, const std::string& targetDir, std::string* error = nullptr,
                const ZipExtractOptions& options = {});

// The same from an archive held in memory (the fuzz harness uses it).
bool ExtractZipFromMemory(const void* data, size_t size, const std::string& targetDir, std::string* error = nullptr,
                          const ZipExtractOptions& options = {});

// The check applied to every entry name (without a trailing "/" for folders).
bool IsSafeEntryPath(const std::string& name);

}  // namespace vorn
