#pragma once
// File helpers shared by the engine layer: whole-file reads, the atomic
// replace (temporary copy path + "_", flush, rename) and the no-follow walk.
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
// file appear whole or not at all to every process). `tempPath`, when given,
// replaces path + "_" as the temporary name (in the same folder). Whatever
// lies at the temporary name (a planted link included) is removed first,
// never followed. Not durable, writing back is started at once without
// waiting, so a later flush or replacing rename finds little left.
VORN_API bool WriteAtomic(const std::string& path, const void* data, size_t size, std::string* error = nullptr,
                          bool durable = true, const std::string& tempPath = {});
// Flushes everything written to the file system holding `path` (one call for
// many files, before a record that names them is written).
VORN_API bool SyncFileSystem(const std::string& path);
inline bool WriteAtomic(const std::string& path, const std::string& text, std::string* error = nullptr) {
    return WriteAtomic(path, text.data(), text.size(), error);
}
VORN_API bool CreateDirectories(const std::string& path);
VORN_API bool Exists(const std::string& path);

// An open file descriptor, closed when it goes (-1 when none).
class VORN_API UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }

private:
    int fd_ = -1;
};

// The no-follow walk. A path inside `root` (the data folder) is reached one
// folder at a time from `root`, each opened with O_NOFOLLOW, and the file at
// its end is opened with O_NOFOLLOW too: a symbolic link planted anywhere
// below `root` is an error naming it, never a way out. `root` itself is
// opened as it is. A path that is not inside `root` (or an empty `root`)
// starts the walk at its own folder. Errors name the path and the reason.
//
// Opens (creating the missing folders when `create`) the folder `folder`.
VORN_API UniqueFd OpenFolderBeneath(const std::string& root, const std::string& folder, bool create,
                                    std::string* error = nullptr);
// Opens the folder `name` (one segment) inside the open folder `dir`, never
// through a link; creates it first when `create`. `label` names it in errors.
VORN_API UniqueFd EnterFolder(int dir, const std::string& name, bool create, const std::string& label,
                              std::string* error = nullptr);
// Opens the file `path` with open(2) `flags` and `mode` (O_NOFOLLOW and
// O_CLOEXEC added); its folder must exist (CreateDirectoriesBeneath makes it).
VORN_API UniqueFd OpenFileBeneath(const std::string& root, const std::string& path, int flags, unsigned mode = 0644,
                                  std::string* error = nullptr);
VORN_API bool CreateDirectoriesBeneath(const std::string& root, const std::string& folder,
                                       std::string* error = nullptr);
// WriteAtomic through the walk (the folders are created).
VORN_API bool WriteAtomicBeneath(const std::string& root, const std::string& path, const void* data, size_t size,
                                 std::string* error = nullptr, bool durable = true, const std::string& tempPath = {});
inline bool WriteAtomicBeneath(const std::string& root, const std::string& path, const std::string& text,
                               std::string* error = nullptr) {
    return WriteAtomicBeneath(root, path, text.data(), text.size(), error);
}
VORN_API bool RenameBeneath(const std::string& root, const std::string& from, const std::string& to,
                            std::string* error = nullptr);
// Copies the file `source` (read as it is) to `destination` through
// destination + "_" and a rename, both reached by the walk (folders created).
VORN_API bool CopyFileBeneath(const std::string& root, const std::string& source, const std::string& destination,
                              std::string* error = nullptr);
// Removes a file, a link or a folder with its contents; true when nothing is
// left at `path` (including when nothing was there).
VORN_API bool RemoveBeneath(const std::string& root, const std::string& path, std::string* error = nullptr);

}  // namespace vorn::fs
