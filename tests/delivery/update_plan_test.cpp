// The planning step of a pack update, without a server or a disk: the disk is
// a map of file contents.
#include "delivery/update_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/io/digest.h"
#include "vorn/core/log.h"

using namespace vorn;

namespace {

// Stands in for the disk and keeps a record of the paths hashed, so a test can also check what the
// planning left unread.
struct MapDisk : UpdateDisk {
    std::map<std::string, std::string> files;  // full path -> content
    std::vector<std::string> hashed;
    bool Exists(const std::string& path) override { return files.count(path) > 0; }
    // Returns one result per path, in the order asked. A missing file and one marked
    // "<unreadable>" both give an empty string, which equals no real checksum.
    std::vector<std::string> Hash(const std::vector<std::string>& paths) override {
        std::vector<std::string> out;
        for (const auto& p : paths) {
            hashed.push_back(p);
            auto it = files.find(p);
            out.push_back(it == files.end() || it->second == "<unreadable>" ? "" : Md5Hex(it->second));
        }
        return out;
    }
};

// Builds one list line, "path|checksum" with a line end.
std::string Line(const std::string& path, const std::string& content) { return path + "|" + Md5Hex(content) + "\n"; }

// The line with its checksum in upper case.
std::string Upper(std::string line) {
    // Starts at the bar so that the path keeps its case; a line without a bar comes back
    // unchanged. The cast to unsigned char is needed because toupper is undefined for negative
    // values.
    for (size_t i = line.find('|'); i < line.size(); ++i)
        line[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
    return line;
}

const std::string kData = "/data";

struct Planning : ::testing::Test {
    void SetUp() override { Log::SetConsoleEnabled(false); }
};

// A plan holds indices into the list's entries; this turns them into paths that can be compared.
std::vector<std::string> Paths(const ChecksumListView& list, const std::vector<uint32_t>& indices) {
    std::vector<std::string> out;
    for (uint32_t i : indices) out.emplace_back(list.entries[i].path);
    return out;
}

}  // namespace

TEST_F(Planning, DecidesEachEntryFromTheListsAndTheDisk) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> disk;  // relative path -> content
        std::string installed;                    // the installed list
        std::string server;                       // one entry, for "f"
        // The two differ when a good temporary file exists: nothing needs downloading, but the
        // file must still be put in place.
        bool download, replace;
        std::vector<std::string> stale;
    };
    const std::string v1 = Line("f", "v1"), v2 = Line("f", "v2");
    // The server mostly wants "v2". With "v1" in "f" and "v2" in "f_", the temporary file already
    // has the wanted checksum, so replace is true and download false. With "junk" in "f_", that
    // file goes to the stale ones by its full path and the entry is downloaded. A matching "f"
    // that the installed list does not name is fetched again all the same.
    std::vector<Case> cases = {
        {"up to date", {{"f", "v2"}}, v2, v2, false, false, {}},
        {"missing", {}, v2, v2, true, true, {}},
        {"listed on the server only, even when the bytes match", {{"f", "v2"}}, "", v2, true, true, {}},
        {"changed", {{"f", "v1"}}, v1, v2, true, true, {}},
        {"upper-case checksum of the same bytes", {{"f", "v2"}}, v2, Upper(v2), false, false, {}},
        {"unreadable file counts as different", {{"f", "<unreadable>"}}, v2, v2, true, true, {}},
        {"temporary file of an interrupted run is reused", {{"f", "v1"}, {"f_", "v2"}}, v1, v2, false, true, {}},
        {"stale temporary file is deleted and the file downloaded",
         {{"f", "v1"}, {"f_", "junk"}},
         v1,
         v2,
         true,
         true,
         {"/data/f_"}},
        // an interrupted first install: no local file, no installed entry
        {"temporary file of a file not installed yet is reused", {{"f_", "v2"}}, "", v2, false, true, {}},
        {"stale temporary file of a file not installed yet", {{"f_", "junk"}}, "", v2, true, true, {"/data/f_"}},
        {"stale temporary file beside an uninstalled local file",
         {{"f", "v2"}, {"f_", "junk"}},
         "",
         v2,
         true,
         true,
         {"/data/f_"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapDisk disk;
        for (auto& [p, content] : c.disk) disk.files[kData + "/" + p] = content;
        ChecksumListView server = ChecksumListView::Parse(c.server);
        UpdatePlan plan = PlanUpdate(server, c.installed, kData, disk);
        EXPECT_EQ(plan.refusal, "");
        // Each server list has one entry, so the sizes can be 0 or 1.
        EXPECT_EQ(plan.download.size(), c.download ? 1u : 0u);
        EXPECT_EQ(plan.replace.size(), c.replace ? 1u : 0u);
        EXPECT_EQ(plan.staleTemps, c.stale);
    }
}

TEST_F(Planning, KeepsListOrderAndHashesOnlyWhatItCompares) {
    MapDisk disk;
    // "a" and "c" are current, "b" is outdated, "d" exists just as a finished temporary file, and
    // "xy" and "e" are missing.
    disk.files = {{"/data/a", "a"}, {"/data/b", "old"}, {"/data/c", "c"}, {"/data/d_", "d"}};
    std::string installed = Line("a", "a") + Line("b", "old") + Line("c", "c");
    // The blank line and "no bar here" yield no entry, while "xy|" yields one with an empty
    // checksum. That leaves a, b, xy, d, e and c, in this order.
    std::string text = Line("a", "a") + "\r\nno bar here\n" + Line("b", "new") + "xy|\n" + Line("d", "d") +
                       Line("e", "e") + "c|" + Md5Hex("c") + " \r|ignored field";
    ChecksumListView server = ChecksumListView::Parse(text);
    ASSERT_EQ(server.entries.size(), 6u);                // short lines and lines without "|" are skipped
    EXPECT_EQ(server.entries[5].checksum, Md5Hex("c"));  // trimmed, fields after a second "|" ignored
    UpdatePlan plan = PlanUpdate(server, installed, kData, disk);
    EXPECT_EQ(Paths(server, plan.download), (std::vector<std::string>{"b", "xy", "e"}));
    // "d" is replaced but not downloaded, because "d_" already holds the right bytes; "a" and "c"
    // match and appear in neither list.
    EXPECT_EQ(Paths(server, plan.replace), (std::vector<std::string>{"b", "xy", "d", "e"}));
    // "xy" and "e" are missing and "d" has only its temporary file: nothing else is read
    EXPECT_EQ(disk.hashed, (std::vector<std::string>{"/data/a", "/data/b", "/data/d_", "/data/c"}));
}

TEST_F(Planning, RefusesListsTheUpdateCannotFollow) {
    struct Case {
        std::string list;
        std::string refusal;  // a part of the reason
    };
    // The clash of "p" and "p_" must be found whichever comes first and with other entries between
    // them; the message names the shorter path first in both cases.
    std::vector<Case> cases = {
        {Line("../outside", "x"), "refused path in list: ../outside"},
        {Line("a/./b", "x"), "refused path"},
        {Line("/etc/passwd", "x"), "refused path"},
        // "p_" is where the update downloads "p": both cannot be files of one pack
        {Line("p", "1") + Line("q", "2") + Line("p_", "3"), "names both 'p' and 'p_'"},
        {Line("dir/p_", "3") + Line("dir/p", "1"), "names both 'dir/p' and 'dir/p_'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        MapDisk disk;
        UpdatePlan plan = PlanUpdate(ChecksumListView::Parse(c.list), "", kData, disk);
        EXPECT_NE(plan.refusal.find(c.refusal), std::string::npos) << plan.refusal;
        EXPECT_TRUE(plan.download.empty());
        // The refusal comes before any file is read, so a bad list costs no hashing.
        EXPECT_TRUE(disk.hashed.empty());
    }
    // names that only look alike are fine
    MapDisk disk;
    // "p__" would be the temporary name of "p_", which is not listed, and "_" has no name in front
    // of its underscore. With an empty disk the three entries are all downloads.
    UpdatePlan plan =
        PlanUpdate(ChecksumListView::Parse(Line("p", "1") + Line("p__", "2") + Line("_", "3")), "", kData, disk);
    EXPECT_EQ(plan.refusal, "");
    EXPECT_EQ(plan.download.size(), 3u);
}
