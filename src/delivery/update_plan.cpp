/*
 * Compares the server's checksum list with the installed list and the local files, and sorts the
 * entries into downloads, moves into place and temporary files to delete. PlanUpdate first checks
 * the whole list, then works in batches: it builds the local paths, lets UpdateDisk::Look test and
 * hash them, and passes each result to Decide. Entries and the installed set are views into the
 * list texts, so the text behind the server list must stay alive during planning, and for as long
 * as the plan's indices are used to read its entries.
 */
#include "delivery/update_plan.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "platform/core/parallel.h"
#include "platform/io/digest.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/delivery/delivery_records.h"

namespace vorn {

namespace {

// Entries asked of the disk at once: bounds the memory of the hashing step
// while leaving enough files per batch for the hashing threads.
constexpr size_t kBatchEntries = 8192;

using PathSet = std::unordered_set<std::string_view>;

}  // namespace

ChecksumListView ChecksumListView::Parse(std::string_view text) {
    ChecksumListView list;
    // Newlines plus one is the upper bound of entries, so the vector does not grow while parsing;
    // the shrink at the end gives back the room of skipped lines.
    list.entries.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (line.size() >= 3) {
            size_t bar = line.find('|');
            if (bar != std::string_view::npos) {
                // For "a/b.bin|0f3c|12" the path is "a/b.bin" and the checksum "0f3c". Without a
                // second bar, find yields npos and the whole rest is taken, and trimming also
                // drops the carriage return of a CRLF line.
                std::string_view rest = line.substr(bar + 1);
                list.entries.push_back({line.substr(0, bar), TrimView(rest.substr(0, rest.find('|')))});
            }
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    list.entries.shrink_to_fit();
    return list;
}

std::vector<LocalFiles> UpdateDisk::Look(const std::vector<std::string>& paths, const std::vector<char>& installed) {
    std::vector<LocalFiles> out(paths.size());
    std::vector<std::string> toHash;
    // Maps each position in toHash back to its entry, since entries that need no hash are left out
    // of that list.
    std::vector<size_t> hashed;
    for (size_t i = 0; i < paths.size(); ++i) {
        LocalFiles& l = out[i];
        l.exists = Exists(paths[i]);
        l.tempExists = Exists(paths[i] + "_");
        // A temporary file takes precedence, and the installed file is then not hashed at all. A
        // file the installed list does not name is not hashed either, as Decide downloads it
        // anyway.
        if (l.tempExists || (l.exists && installed[i])) {
            hashed.push_back(i);
            toHash.push_back(l.tempExists ? paths[i] + "_" : paths[i]);
        }
    }
    if (toHash.empty()) return out;
    std::vector<std::string> sums = Hash(toHash);
    for (size_t k = 0; k < hashed.size() && k < sums.size(); ++k) out[hashed[k]].hash = std::move(sums[k]);
    return out;
}

bool RealUpdateDisk::Exists(const std::string& path) { return fs::Exists(path); }

std::vector<LocalFiles> RealUpdateDisk::Look(const std::vector<std::string>& paths,
                                             const std::vector<char>& installed) {
    std::vector<LocalFiles> out(paths.size());
    std::vector<char> unreadable(paths.size(), 0);
    // Each index writes only to its own elements, so the threads need no lock. The flags are char
    // because vector<bool> packs bits, and neighbouring writes would then race.
    ParallelFor(paths.size(), HashThreads(paths.size()), [&](size_t i) {
        LocalFiles& l = out[i];
        std::string temp = paths[i] + "_";
        l.tempExists = fs::Exists(temp);
        l.exists = fs::Exists(paths[i]);
        if (!l.tempExists && !(l.exists && installed[i])) return;
        auto sum = Md5FileHex(l.tempExists ? temp : paths[i]);
        if (sum)
            l.hash = std::move(*sum);
        else
            unreadable[i] = 1;
    });
    // Logged after the parallel part, which keeps the warnings in list order.
    for (size_t i = 0; i < paths.size(); ++i)
        if (unreadable[i]) Log::Warning("md5file() fail, error:" + (out[i].tempExists ? paths[i] + "_" : paths[i]));
    return out;
}

std::vector<std::string> RealUpdateDisk::Hash(const std::vector<std::string>& paths) {
    auto sums = Md5FilesHex(paths);
    // An unreadable file leaves its element empty, so results keep the positions of the paths.
    std::vector<std::string> out(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        if (sums[i])
            out[i] = std::move(*sums[i]);
        else
            Log::Warning("md5file() fail, error:" + paths[i]);
    }
    return out;
}

std::string UpdateLocalPath(const std::string& dataFolder, const ChecksumListView::Entry& e) {
    std::string local;
    local.reserve(dataFolder.size() + 1 + e.path.size());
    local += dataFolder;
    local += '/';
    local += e.path;
    return TrimText(local);
}

bool SameChecksum(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter because tolower is undefined for negative char values, which bytes above
    // 127 can have.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

namespace {

// A list the update cannot follow: a path that leaves the data folder, or a
// path that is another listed path's temporary name.
std::string CheckList(const ChecksumListView& server) {
    bool underscore = false;
    for (const auto& e : server.entries) {
        std::string_view p = TrimView(e.path);
        if (!IsSafeRelativePath(std::string(p))) return "refused path in list: " + std::string(e.path);
        underscore = underscore || p.back() == '_';
    }
    if (!underscore) return {};  // the usual list: no path can be another's temporary name
    PathSet paths;
    paths.reserve(server.entries.size());
    for (const auto& e : server.entries) paths.insert(TrimView(e.path));
    // An entry "a/b_" is looked up as "a/b": if both are listed, the download of the first would
    // use the second's file as its temporary name.
    for (std::string_view p : paths)
        if (p.size() > 1 && p.back() == '_' && paths.count(p.substr(0, p.size() - 1)))
            return "the list names both '" + std::string(p.substr(0, p.size() - 1)) + "' and '" + std::string(p) +
                   "' (the temporary name of the first)";
    return {};
}

// One entry's state as Decide needs it; index is the position in the server list, which is what
// the plan stores.
struct Local {
    uint32_t index;
    std::string path;
    bool exists, tempExists, installed;
};

// A download is also queued for the move into place, so replace holds the downloads plus the
// reused temporary files.
void Download(UpdatePlan& plan, uint32_t index) {
    plan.download.push_back(index);
    plan.replace.push_back(index);
}

// Decides one entry; `hash` is the MD5 of its temporary file when there is
// one, else of the installed file when it was hashed.
void Decide(UpdatePlan& plan, const ChecksumListView::Entry& e, const Local& l, const std::string& hash) {
    const std::string_view M = e.checksum;
    if (l.tempExists) {
        // An earlier run left a temporary file: use it when it is what the list
        // names, otherwise throw it away and download.
        if (SameChecksum(hash, M)) {
            plan.replace.push_back(l.index);
            return;
        }
        plan.staleTemps.push_back(l.path + "_");
        Log::Info("如果不相等那么就删除这个文件..." + l.path);
        Download(plan, l.index);
        return;
    }
    // From here on there is no temporary file. The cases go from missing to not installed to
    // changed, and an entry that passes them all is up to date and adds nothing to the plan.
    if (!l.exists) {
        Log::Info("如果本地没有，则表示需要更新..." + l.path);
        Download(plan, l.index);
    } else if (!l.installed) {
        Log::Error("localfile ---" + l.path);
        Log::Info("如果老的md5没有，也表示需要更新...");
        Download(plan, l.index);
    } else if (!SameChecksum(hash, M)) {
        Log::Info(e.path);
        Log::Error("localfile ---" + l.path);
        Log::Info("如果新的md5和老的md5不等，则表示需要更新..." + hash + "..." + std::string(M));
        Download(plan, l.index);
    }
}

}  // namespace

UpdatePlan PlanUpdate(const ChecksumListView& server, std::string_view installedText, const std::string& dataFolder,
                      UpdateDisk& disk) {
    UpdatePlan plan;
    plan.refusal = CheckList(server);
    if (!plan.refusal.empty()) return plan;

    PathSet installed;
    {
        // The list object ends with this block, but the views put into the set point into
        // installedText and stay valid.
        ChecksumListView list = ChecksumListView::Parse(installedText);
        installed.reserve(list.entries.size());
        for (const auto& e : list.entries) installed.insert(e.path);
    }

    std::vector<std::string> paths;
    std::vector<char> listed;
    // A list of 20000 entries is handled as 0 to 8191, 8192 to 16383 and 16384 to 19999.
    for (size_t start = 0; start < server.entries.size(); start += kBatchEntries) {
        size_t end = std::min(server.entries.size(), start + kBatchEntries);
        paths.clear();
        listed.clear();
        for (size_t i = start; i < end; ++i) {
            paths.push_back(UpdateLocalPath(dataFolder, server.entries[i]));
            listed.push_back(installed.count(server.entries[i].path) > 0);
        }
        // Look must return one result per path in the same order, because the results are read by
        // position.
        std::vector<LocalFiles> found = disk.Look(paths, listed);
        for (size_t i = start; i < end; ++i) {
            LocalFiles& f = found[i - start];
            Local l{static_cast<uint32_t>(i), std::move(paths[i - start]), f.exists, f.tempExists,
                    listed[i - start] != 0};
            Decide(plan, server.entries[i], l, f.hash);
        }
    }
    return plan;
}

}  // namespace vorn
