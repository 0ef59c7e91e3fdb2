#pragma once
// The planning step of a pack update: from the installed list, the server's
// list and what the disk holds, decide which files to download, which
// temporary files of an earlier run to reuse or throw away, and which files
// are moved into place when every download succeeded. No network and no
// writes; the disk is reached through `UpdateDisk`, so a test can plan against
// a map of contents.
//
// Memory is linear in the list with a small constant: entries point into the
// list texts, the decisions are entry indices, and the disk is asked about a
// bounded batch of entries at a time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// A checksum list read in place ("path|md5" lines; see docs/content-format.md).
// The views point into the text given to Parse, which must outlive the list.
struct ChecksumListView {
    struct Entry {
        std::string_view path;      // text before the first "|", as written
        std::string_view checksum;  // the second field, trimmed
    };
    std::vector<Entry> entries;  // the usable lines, in order
    static ChecksumListView Parse(std::string_view text);
};

// What the planner learns of one entry's local files.
struct LocalFiles {
    bool exists = false;      // the file
    bool tempExists = false;  // its temporary name (path + "_")
    // MD5 of the temporary file when there is one, else of the file when it
    // exists and is installed; "" when not hashed or unreadable.
    std::string hash;
};

// What the planner needs from the disk.
class UpdateDisk {
public:
    virtual ~UpdateDisk() = default;
    virtual bool Exists(const std::string& path) = 0;
    // MD5 (hexadecimal) of each file; "" for a file that cannot be read.
    virtual std::vector<std::string> Hash(const std::vector<std::string>& paths) = 0;
    // The local files of a batch of entries (local paths, and whether the
    // installed list names each). By default through Exists and one Hash call.
    virtual std::vector<LocalFiles> Look(const std::vector<std::string>& paths, const std::vector<char>& installed);
};

// The disk itself: looks at a batch on every core (tests and hashing in one
// pass), logs files that cannot be read.
class RealUpdateDisk : public UpdateDisk {
public:
    bool Exists(const std::string& path) override;
    std::vector<std::string> Hash(const std::vector<std::string>& paths) override;
    std::vector<LocalFiles> Look(const std::vector<std::string>& paths, const std::vector<char>& installed) override;
};

// Why an entry is (or is not) downloaded.
enum class PlanReason : uint8_t {
    UpToDate,      // installed and its MD5 equals the list's
    Missing,       // no local file
    NotInstalled,  // local file, but the installed list does not name it
    Changed,       // installed with another MD5
    TempReused,    // the temporary file of an earlier run has the list's MD5
};

struct UpdatePlan {
    // Non-empty when the list cannot be used at all (nothing is to be done).
    std::string refusal;
    // Entries to download, in list order (indices into the server list).
    std::vector<uint32_t> download;
    // Entries whose temporary file is moved into place on success, in list
    // order: the downloads and the reused temporary files.
    std::vector<uint32_t> replace;
    // Temporary files (local path + "_") that do not match and are deleted
    // before downloading.
    std::vector<std::string> staleTemps;
};

// The local path of an entry: data folder + "/" + path, trimmed.
std::string UpdateLocalPath(const std::string& dataFolder, const ChecksumListView::Entry& e);

// Case-insensitive comparison of two MD5 texts (common tools print upper case).
bool SameChecksum(std::string_view a, std::string_view b);

// Plans an update of the pack whose installed list text is `installed` (empty
// when there is none) against `server`. Logs each decision as the update
// always has. Refuses a list with a path that is not a plain relative path, or
// that names both "p" and "p_" (the update's temporary name for "p").
UpdatePlan PlanUpdate(const ChecksumListView& server, std::string_view installed, const std::string& dataFolder,
                      UpdateDisk& disk);

}  // namespace vorn
