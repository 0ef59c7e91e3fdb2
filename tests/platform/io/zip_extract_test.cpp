// ZIP extraction on real archives made with libzip: layout, replacement,
// skipped entries, refused entries and unreadable archives.
#include "platform/io/zip_extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "vorn/core/fs.h"
#include "vorn/core/log.h"

using namespace vorn;
namespace sfs = std::filesystem;

namespace {

// A name ending in '/' becomes a folder entry and its content is ignored. With symlink set,
// content is the link's target.
struct ZipEntry {
    std::string name;
    std::string content;
    bool symlink = false;
};

// Builds an archive through libzip, replacing a file already at path. An ASSERT here leaves only
// this helper, so the calling test runs on after a failure.
void MakeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const ZipEntry& e : entries) {
        zip_int64_t idx;
        if (!e.name.empty() && e.name.back() == '/') {
            idx = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // The final 0 leaves the buffer with the caller, and libzip reads it no earlier than
            // zip_close, so entries must stay alive and unchanged until then.
            zip_source_t* s = zip_source_buffer(z, e.content.data(), e.content.size(), 0);
            // Raw name encoding passes the bytes through as given, which lets a test store names
            // with backslashes or "..". A repeated name replaces the earlier entry instead of
            // failing.
            idx = zip_file_add(z, e.name.c_str(), s, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
        }
        ASSERT_GE(idx, 0) << e.name << ": " << zip_strerror(z);
        // Unix file modes sit in the upper 16 bits of the external attributes, hence the shift.
        // Without the S_IFLNK type the entry would be an ordinary file holding the target's text.
        if (e.symlink)
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// Gives each test its own folder under /tmp and a log capture, and removes the folder with
// everything in it afterwards.
struct ZipExtractTest : ::testing::Test {
    std::string base;
    LogCapture log;
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/vorn-zip-XXXXXX";
        base = ::mkdtemp(tmpl);
    }
    void TearDown() override { sfs::remove_all(base); }
    // The marker text keeps an absent file apart from an empty one, which reads as "".
    std::string Read(const std::string& p) { return fs::ReadText(p).value_or("(missing)"); }
};

}  // namespace

TEST_F(ZipExtractTest, ExtractsTreeReplacesFilesAndSkipsMacMetadata) {
    std::string zipPath = base + "/a.zip", out = base + "/out";
    std::string big(3 * 1024 * 1024 + 5, '\0');
    // 251 is prime, so the pattern repeats every 251 bytes and does not line up with power-of-two
    // blocks. A block that is dropped, doubled or written at the wrong offset therefore shows up
    // in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
    MakeZip(zipPath, {{"top.txt", "top"},
                      {"empty/", ""},
                      {"a/b/c.txt", "deep"},
                      {"a/big.bin", big},
                      {"__MACOSX/a/._c.txt", "junk"},
                      {"a/zero.txt", ""}});
    sfs::create_directories(out + "/a/b");
    // An older file at the target of a/b/c.txt; extraction has to replace it, and the temporary
    // c.txt_ must be gone at the end.
    fs::WriteAtomic(out + "/a/b/c.txt", std::string("old"));
    std::vector<std::pair<size_t, size_t>> steps;
    ZipExtractOptions opts;
    opts.progress = [&](size_t d, size_t n) { steps.emplace_back(d, n); };
    std::string error;
    ASSERT_TRUE(ExtractZip(zipPath, out, &error, opts)) << error;
    EXPECT_EQ(Read(out + "/top.txt"), "top");
    EXPECT_EQ(Read(out + "/a/b/c.txt"), "deep");
    // Compared inside EXPECT_TRUE so that a failure does not print 3 MiB of data.
    EXPECT_TRUE(Read(out + "/a/big.bin") == big);
    EXPECT_EQ(Read(out + "/a/zero.txt"), "");
    EXPECT_TRUE(sfs::is_directory(out + "/empty"));
    EXPECT_FALSE(sfs::exists(out + "/__MACOSX"));
    EXPECT_FALSE(sfs::exists(out + "/a/b/c.txt_"));
    // Six entries go in, but the __MACOSX one is counted neither as a step nor in the total; the
    // folder entry counts. ASSERT is needed because back() on an empty vector is undefined.
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps.back().first, 5u);
    EXPECT_EQ(steps.back().second, 5u);
}

TEST_F(ZipExtractTest, UnsafeEntriesRefuseTheWholeArchive) {
    // Most of these are refused for their name; "link" has a harmless name and is refused because
    // it is a symbolic link.
    const std::vector<ZipEntry> bad = {
        {"/etc/evil.txt", "x"},   {"../evil.txt", "x"},   {"a/../../evil.txt", "x"},
        {"a\\..\\evil.txt", "x"}, {"C:/evil.txt", "x"},   {"a//evil.txt", "x"},
        {"./evil.txt", "x"},      {"link", "/etc", true}, {"a/..", "x"},
    };
    for (const ZipEntry& e : bad) {
        SCOPED_TRACE(e.name);
        // The target is two levels below base, so "../evil.txt" would land in base/out, still
        // inside the test folder where the checks below can see it.
        std::string zipPath = base + "/bad.zip", out = base + "/out/inner";
        // The good entry comes first, so an extractor that checked entries one at a time would
        // already have written it.
        MakeZip(zipPath, {{"good.txt", "fine"}, e});
        // Cleared in each round so that the log check cannot be met by an earlier entry's message.
        log.Clear();
        std::string error;
        EXPECT_FALSE(ExtractZip(zipPath, out, &error));
        EXPECT_NE(error.find(e.name), std::string::npos) << error;
        EXPECT_TRUE(log.Contains("'" + e.name + "'"));
        EXPECT_FALSE(sfs::exists(out + "/good.txt"));  // checked before anything is written
        EXPECT_FALSE(sfs::exists(base + "/evil.txt"));
        EXPECT_FALSE(sfs::exists(base + "/out/evil.txt"));
    }
    EXPECT_TRUE(IsSafeEntryPath("a/b.c"));
    // Dots inside a longer name are fine; only a path part that is exactly "." or ".." is refused.
    EXPECT_TRUE(IsSafeEntryPath("a..b/c"));
    EXPECT_FALSE(IsSafeEntryPath(""));
}

TEST_F(ZipExtractTest, ExistingLinkInTheTargetIsNotFollowed) {
    std::string outside = base + "/outside", out = base + "/out", zipPath = base + "/l.zip";
    sfs::create_directories(outside);
    sfs::create_directories(out);
    // The link sits inside the target folder, at the place where the entry's parent folder
    // belongs.
    sfs::create_directory_symlink(outside, out + "/sub");
    MakeZip(zipPath, {{"sub/f.txt", "through the link"}});
    EXPECT_FALSE(ExtractZip(zipPath, out));
    EXPECT_FALSE(sfs::exists(outside + "/f.txt"));
}

TEST_F(ZipExtractTest, UnreadableArchivesFailWithALogLine) {
    std::string out = base + "/out";
    EXPECT_FALSE(ExtractZip(base + "/missing.zip", out));
    EXPECT_TRUE(log.Contains("missing.zip"));
    // Starts with the signature of a local entry but has no directory at the end, so the archive
    // cannot be opened.
    fs::WriteAtomic(base + "/junk.zip", std::string("PK\x03\x04 this is not an archive"));
    std::string error;
    EXPECT_FALSE(ExtractZip(base + "/junk.zip", out, &error));
    EXPECT_FALSE(error.empty());

    // A stored entry whose bytes were damaged fails its CRC and leaves no file behind.
    std::string zipPath = base + "/crc.zip";
    MakeZip(zipPath, {{"f.txt", std::string(1000, 'q')}});
    zip_t* z = zip_open(zipPath.c_str(), 0, nullptr);
    // A run of equal letters would be deflated. Storing it puts the bytes in the file literally,
    // so one can be changed without harming the archive's structure.
    zip_set_file_compression(z, 0, ZIP_CM_STORE, 0);
    zip_close(z);
    auto bytes = fs::ReadBytes(zipPath).value();
    for (size_t i = 0; i + 4 < bytes.size(); ++i)
        if (bytes[i] == 'q' && bytes[i + 1] == 'q') {
            // The match is at the start of the 1000-byte run, so 500 further on is still content
            // and no header is touched.
            bytes[i + 500] = 'Z';
            break;
        }
    fs::WriteAtomic(zipPath, bytes.data(), bytes.size());
    EXPECT_FALSE(ExtractZip(zipPath, out, &error));
    EXPECT_FALSE(sfs::exists(out + "/f.txt"));
    EXPECT_FALSE(sfs::exists(out + "/f.txt_"));
}

TEST_F(ZipExtractTest, RunsOnAWorkerThread) {
    std::string zipPath = base + "/w.zip", out = base + "/out";
    MakeZip(zipPath, {{"w/1.txt", "one"}, {"w/2.txt", "two"}});
    bool ok = false;
    std::thread worker([&] { ok = ExtractZip(zipPath, out); });
    // Joining before ok is read makes the worker's write visible here without a lock.
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(Read(out + "/w/2.txt"), "two");
}

namespace {

// Bitwise CRC-32 as ZIP uses it, so hand-made entries carry correct checksums. An empty string
// gives 0.
uint32_t Crc32(const std::string& s) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        // 0u - (c & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A hand-made archive of stored entries whose directory may lie: each
// directory entry names a local entry (`data`) and declares a size.
struct RawEntry {
    std::string name;
    // Several entries may share one index, which makes them overlap.
    int data;               // index of the stored stream it points at
    uint32_t declaredSize;  // the uncompressed size the headers claim
};

// Writes the local entries, then the central directory, then the end record. Every stream needs at
// least one entry pointing at it, because the find_if result is dereferenced unchecked; the first
// such entry supplies the local header's name and size.
std::string RawZip(const std::vector<std::string>& streams, const std::vector<RawEntry>& entries) {
    std::string out;
    // Low byte first, as ZIP requires: 0x4b50 is written as 50 4B, the letters "PK". Bits above 16
    // are dropped.
    auto u16 = [&](std::string& s, uint32_t v) {
        s += static_cast<char>(v & 0xFF), s += static_cast<char>(v >> 8 & 0xFF);
    };
    auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < streams.size(); ++i) {
        const RawEntry& e =
            *std::find_if(entries.begin(), entries.end(), [&](const RawEntry& r) { return r.data == int(i); });
        offsets.push_back(static_cast<uint32_t>(out.size()));
        u32(out, 0x04034b50), u16(out, 20), u16(out, 0), u16(out, 0), u16(out, 0), u16(out, 0x21);
        // The checksum and compressed size are true; only the uncompressed size may lie, so a
        // refusal comes from that lie and not from a CRC error.
        u32(out, Crc32(streams[i])), u32(out, static_cast<uint32_t>(streams[i].size())), u32(out, e.declaredSize);
        u16(out, static_cast<uint32_t>(e.name.size())), u16(out, 0);
        out += e.name + streams[i];
    }
    std::string cd;
    for (const RawEntry& e : entries) {
        const std::string& s = streams[e.data];
        u32(cd, 0x02014b50), u16(cd, 20), u16(cd, 20), u16(cd, 0), u16(cd, 0), u16(cd, 0), u16(cd, 0x21);
        u32(cd, Crc32(s)), u32(cd, static_cast<uint32_t>(s.size())), u32(cd, e.declaredSize);
        u16(cd, static_cast<uint32_t>(e.name.size())), u16(cd, 0), u16(cd, 0), u16(cd, 0), u16(cd, 0), u32(cd, 0);
        // Entries with the same data index get the same offset here.
        u32(cd, offsets[e.data]);
        cd += e.name;
    }
    // Taken before the directory is appended, since the end record must say where it starts.
    uint32_t cdOffset = static_cast<uint32_t>(out.size());
    out += cd;
    u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, static_cast<uint32_t>(entries.size()));
    u16(out, static_cast<uint32_t>(entries.size())), u32(out, static_cast<uint32_t>(cd.size())), u32(out, cdOffset),
        u16(out, 0);
    return out;
}

}  // namespace

// Archives that would fill the disk are refused before anything is written,
// or stopped at the entry that lies about its size.
TEST_F(ZipExtractTest, ArchivesCannotFillTheDisk) {
    const std::string stream(100000, 's');
    std::vector<RawEntry> overlapping;
    // Twenty entries of 100000 bytes claim 2000000 bytes out of a single stored stream.
    for (int i = 0; i < 20; ++i) overlapping.push_back({"f" + std::to_string(i), 0, 100000});
    struct Case {
        const char* name;
        std::string archive;  // bytes; empty: made with libzip from `entries`
        std::vector<ZipEntry> entries;
        ZipExtractOptions options;
        const char* reason;
    };
    ZipExtractOptions tightTotal, noRoom, tightRatio;
    // Two files of 100000 bytes exceed this, while one alone fits; the last part of the test
    // relies on that.
    tightTotal.maxTotalBytes = 150000;
    tightRatio.maxRatio = 100;
    // A margin of 2^62 bytes is more than a disk has free, so even a one-byte file is refused.
    noRoom.freeSpaceMargin = uint64_t(1) << 62;
    const std::vector<Case> cases = {
        {"entries sharing one stream", RawZip({stream}, overlapping), {}, {}, "overlap"},
        {"entry larger than declared",
         RawZip({"ok", stream}, {{"a.txt", 0, 2}, {"b.txt", 1, 1000}}),
         {},
         {},
         "declared"},
        {"compression ratio", "", {{"zeros.bin", std::string(4 << 20, '\0')}}, tightRatio, "compressed more than"},
        {"total size",
         "",
         {{"a.bin", std::string(100000, 'a')}, {"b.bin", std::string(100000, 'b')}},
         tightTotal,
         "limit"},
        {"free space", "", {{"a.bin", "a"}}, noRoom, "free"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string zipPath = base + "/bomb.zip", out = base + "/out";
        // Starts each case without leftovers, so the byte count below belongs to this case alone.
        sfs::remove_all(out);
        if (c.archive.empty())
            MakeZip(zipPath, c.entries);
        else
            fs::WriteAtomic(zipPath, c.archive.data(), c.archive.size());
        std::string error;
        EXPECT_FALSE(ExtractZip(zipPath, out, &error, c.options));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // Nothing but the first, honest entry may have been written.
        uintmax_t written = 0;
        // A refused archive may leave no output folder; with the error code the iterator is then
        // simply at its end instead of throwing.
        std::error_code ec;
        for (auto& f : sfs::recursive_directory_iterator(out, ec))
            if (f.is_regular_file()) written += f.file_size();
        // The two bytes are "ok" from a.txt, written before b.txt turns out to exceed its declared
        // 1000.
        EXPECT_LE(written, 2u);
    }
    // The honest form of the same content unpacks.
    std::string zipPath = base + "/fine.zip";
    MakeZip(zipPath, {{"a.bin", std::string(100000, 'a')}});
    std::string error;
    EXPECT_TRUE(ExtractZip(zipPath, base + "/fine", &error, tightTotal)) << error;
    // RawZip gives the same bytes for the same input, so the pointer and the size may come from
    // separate calls. Both temporaries live until the whole call ends.
    fs::WriteAtomic(zipPath, RawZip({stream}, {{"one.txt", 0, 100000}}).data(),
                    RawZip({stream}, {{"one.txt", 0, 100000}}).size());
    EXPECT_TRUE(ExtractZip(zipPath, base + "/fine", &error)) << error;
    EXPECT_TRUE(Read(base + "/fine/one.txt") == stream);
}

// With a root (the data folder), the walk from the root to the target does not
// follow a link planted on the way either.
TEST_F(ZipExtractTest, LinkBetweenTheRootAndTheTargetIsNotFollowed) {
    std::string outside = base + "/outside", data = base + "/data", zipPath = base + "/l.zip";
    sfs::create_directories(outside);
    sfs::create_directories(data);
    sfs::create_directory_symlink(outside, data + "/sub");
    MakeZip(zipPath, {{"f.txt", "through the link"}});
    std::string error;
    // Here the link lies above the target folder, so a walk that started at the target would miss
    // it.
    EXPECT_FALSE(ExtractZip(zipPath, data + "/sub/pack", &error, ZipExtractOptions::From(InputLimits{}, data)));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_FALSE(sfs::exists(outside + "/pack"));
}
