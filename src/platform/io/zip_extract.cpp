/*
 * Unpacks a ZIP archive, from disk or from memory, in two stages: the whole archive is judged
 * first, then its entries are written one by one. Both entry points open the archive with libzip
 * and also build a `ReadAt` over the same bytes, so that the layout check can parse the raw
 * records itself. `Extractor` plans the entries, runs `LayoutCheck`, opens the target folder,
 * compares the planned total with the free space and only then streams data. The first failure
 * ends the run with false, and entries renamed into place before it stay on disk.
 */
#include "platform/io/zip_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "vorn/core/fs.h"
#include "vorn/core/log.h"

namespace vorn {

namespace {

constexpr size_t kBufferBytes = 256 * 1024;

using fs::UniqueFd;

constexpr uint64_t kRatioFloor = 1u << 20;  // smaller entries may compress as well as they like

// One entry that passed the checks of `Plan`. `index` is libzip's index, which runs ahead of the
// position in the plan once an entry has been skipped.
struct Entry {
    zip_uint64_t index;
    std::string name;  // without the trailing "/" of a folder
    bool folder;
    uint64_t size;  // declared uncompressed size
};

// Reads `n` bytes of the archive at `offset`.
using ReadAt = std::function<bool(uint64_t offset, void* out, size_t n)>;

// The readers build little-endian values byte by byte, so neither the alignment of `p` nor the
// byte order of the host matters. The bytes 50 4b 01 02 give 0x02014b50. The caller must have
// checked that enough bytes are there.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }
uint64_t U64(const uint8_t* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

// Reads the central directory itself and checks that no two entries share
// bytes: the local header and data of each must lie apart from every other's
// (an archive whose entries all point at one stream unpacks to many times its
// size). Also refuses a directory that does not say what libzip read.
class LayoutCheck {
public:
    // `read` is kept by reference, so the reader must outlive the check.
    LayoutCheck(const ReadAt& read, uint64_t size, zip_t* za) : read_(read), size_(size), za_(za) {}

    // Walks the raw directory in step with libzip's indices, turns each entry into a byte span,
    // then looks for overlaps among the sorted spans. On false, `why` holds the reason.
    bool Run(std::string& why) {
        uint64_t count = 0, cdSize = 0, cdOffset = 0;
        if (!FindDirectory(count, cdSize, cdOffset, why)) return false;
        // `Plan` has already turned away a negative count, so the cast cannot wrap.
        auto expected = static_cast<uint64_t>(zip_get_num_entries(za_, 0));
        if (count != expected)
            return Bad(why,
                       "the directory lists " + std::to_string(count) + " entries, not " + std::to_string(expected));
        // `FindDirectory` has bounded `cdSize` by the archive's length, so a forged size cannot
        // ask for more memory than that.
        std::vector<uint8_t> cd(cdSize);
        if (cdSize > 0 && !read_(cdOffset, cd.data(), cd.size())) return Bad(why, "cannot read the central directory");
        struct Span {
            uint64_t begin, end, index;
        };
        std::vector<Span> spans;
        spans.reserve(count);
        size_t pos = 0;
        for (uint64_t i = 0; i < count; ++i) {
            // A record has 46 fixed bytes before its name, extra field and comment. The size is
            // tested first because `cd.size() - 46` would wrap on a shorter directory.
            if (cd.size() < 46 || pos > cd.size() - 46 || U32(&cd[pos]) != 0x02014b50)
                return Bad(why, "the central directory is damaged at entry " + std::to_string(i));
            const uint8_t* h = &cd[pos];
            uint64_t comp = U32(h + 20), usize = U32(h + 24), off = U32(h + 42);
            size_t n = U16(h + 28), x = U16(h + 30), c = U16(h + 32);
            // The three variable parts must also end inside the directory. `pos` is below
            // `cd.size()` here, so the subtraction cannot wrap.
            if (46 + n + x + c > cd.size() - pos)
                return Bad(why, "the central directory is damaged at entry " + std::to_string(i));
            // The extra field follows the name. This must run before `comp` and `off` are used,
            // since either may still be the 0xFFFFFFFF marker.
            Zip64Fields(h + 46 + n, x, usize, comp, off);
            uint8_t lh[30];
            // A local header has 30 fixed bytes and must end before the directory starts. Testing
            // `off >= cdOffset` first keeps `cdOffset - off` from wrapping.
            if (off >= cdOffset || cdOffset - off < 30 || !read_(off, lh, sizeof lh) || U32(lh) != 0x04034b50)
                return Bad(why, "entry '" + Name(i) + "' has no local header");
            // The name and extra lengths come from the local header, as they may differ from those
            // in the directory. A header at 0 with a 5-byte name and no extra field puts the data
            // at 35.
            uint64_t data = off + 30 + U16(lh + 26) + U16(lh + 28);
            // `comp` is compared with the room left instead of being added to `data`, because a
            // 64-bit value from the file could overflow the sum.
            if (data > cdOffset || comp > cdOffset - data)
                return Bad(why, "the data of entry '" + Name(i) + "' runs into the central directory");
            // Spans are half-open: an entry that ends at 100 and one that begins at 100 do not
            // overlap.
            spans.push_back({off, data + comp, i});
            pos += 46 + n + x + c;
        }
        // Once sorted by start, comparing neighbours is enough, because any overlap shows up in at
        // least one adjacent pair. Spans 0 to 100 and 40 to 160 are refused since 40 is less than
        // 100. Two entries with the same start are refused too, as each span covers at least its
        // 30 header bytes.
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
        for (size_t k = 1; k < spans.size(); ++k)
            if (spans[k].begin < spans[k - 1].end)
                return Bad(why, "entries '" + Name(spans[k - 1].index) + "' and '" + Name(spans[k].index) +
                                    "' overlap (they share data)");
        return true;
    }

private:
    static bool Bad(std::string& why, const std::string& text) {
        why = text;
        return false;
    }

    // Falls back to the number, such as "#3", when libzip has no name to give.
    std::string Name(uint64_t i) {
        const char* n = zip_get_name(za_, i, ZIP_FL_ENC_RAW);
        return n ? n : "#" + std::to_string(i);
    }

    // The end-of-directory record (and its Zip64 form): entry count, size and offset of the directory.
    bool FindDirectory(uint64_t& count, uint64_t& cdSize, uint64_t& cdOffset, std::string& why) {
        // The end record is 22 bytes long and may be followed by a comment of up to 65535 bytes,
        // so it must start within this tail. A smaller archive is read whole.
        size_t tail = static_cast<size_t>(std::min<uint64_t>(size_, 22 + 65535));
        if (tail < 22) return Bad(why, "too short for an archive");
        std::vector<uint8_t> buf(tail);
        if (!read_(size_ - tail, buf.data(), tail)) return Bad(why, "cannot read the end of the archive");
        // Searches backwards from the last place where a full record fits, so the signature
        // nearest the end wins. `at` starts one too high because the loop condition lowers it
        // before each test. When nothing matches, it wraps to the largest `size_t`, which is
        // tested below.
        size_t at = tail - 22 + 1;
        while (at-- > 0)
            if (U32(&buf[at]) == 0x06054b50) break;
        if (at == static_cast<size_t>(-1)) return Bad(why, "no end of the central directory");
        const uint8_t* e = &buf[at];
        count = U16(e + 10);
        cdSize = U32(e + 12);
        cdOffset = U32(e + 16);
        uint64_t recordAt = size_ - tail + at;
        // One saturated field is enough to take all three values from the Zip64 record.
        if (count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) {
            uint8_t loc[20], rec[56];
            // The 20-byte locator sits directly before the end record and holds, at byte 8, the
            // position of the Zip64 record.
            if (recordAt < 20 || !read_(recordAt - 20, loc, sizeof loc) || U32(loc) != 0x07064b50)
                return Bad(why, "the Zip64 directory locator is missing");
            uint64_t z = U64(loc + 8);
            if (z > size_ || size_ - z < sizeof rec || !read_(z, rec, sizeof rec) || U32(rec) != 0x06064b50)
                return Bad(why, "the Zip64 directory record is missing");
            count = U64(rec + 32);
            cdSize = U64(rec + 40);
            cdOffset = U64(rec + 48);
        }
        // The values can be any 64-bit numbers from the file, so the size is compared with the
        // remainder and never added to the offset. Later code relies on this bound.
        if (cdOffset > size_ || cdSize > size_ - cdOffset)
            return Bad(why, "the central directory lies outside the archive");
        return true;
    }

    // The 64-bit values of the fields that read 0xFFFFFFFF, in their order.
    static void Zip64Fields(const uint8_t* ex, size_t len, uint64_t& usize, uint64_t& comp, uint64_t& off) {
        // The extra field is a chain of blocks, each with a 2-byte id, a 2-byte length and then
        // its data.
        for (size_t k = 0; k + 4 <= len;) {
            size_t id = U16(ex + k), n = U16(ex + k + 2);
            // A block that claims more than is left ends the walk, and the values keep what they
            // had.
            if (n > len - k - 4) return;
            if (id == 1) {
                const uint8_t* v = ex + k + 4;
                size_t left = n;
                // Only saturated fields have a value stored, packed without gaps. With `usize` and
                // `off` at 0xFFFFFFFF and `comp` at 500, the first 8 bytes go to `usize`, the next
                // 8 to `off`, and `comp` stays 500.
                for (uint64_t* f : {&usize, &comp, &off})
                    if (*f == 0xFFFFFFFF && left >= 8) {
                        *f = U64(v);
                        v += 8;
                        left -= 8;
                    }
            }
            k += 4 + n;
        }
    }

    const ReadAt& read_;
    uint64_t size_;
    zip_t* za_;
};

// Returns at least one part, even for an empty path, so `Write` can rely on `parts.back()`.
// "a/b/c.txt" gives "a", "b" and "c.txt".
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t p = path.find('/', start);
        parts.push_back(path.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return parts;
}

// `write` may take fewer bytes than asked, so this loops until all are out and retries when a
// signal interrupts. On false, `errno` still holds the cause for the caller's message.
bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Does one extraction per object, since `total_` grows in `Plan` and is not reset. The archive
// handle, the options and the error string are borrowed and must outlive it.
class Extractor {
public:
    Extractor(zip_t* za, std::string label, std::string target, std::string* error, const ZipExtractOptions& o,
              ReadAt read, uint64_t archiveSize)
        : za_(za),
          label_(std::move(label)),
          target_(std::move(target)),
          error_(error),
          opts_(o),
          read_(std::move(read)),
          archiveSize_(archiveSize) {}

    // The order matters: `Plan` fills `total_`, which `RoomFor` needs, and `RoomFor` also needs
    // the open target folder to ask about the right disk. No entry is written until all of them
    // have passed.
    bool Run() {
        std::vector<Entry> plan;
        if (!Plan(plan)) return false;
        std::string why;
        if (!LayoutCheck(read_, archiveSize_, za_).Run(why)) return Fail("refused: " + why);
        UniqueFd root = fs::OpenFolderBeneath(opts_.root.empty() ? target_ : opts_.root, target_, true, &why);
        if (!root) return Fail(why);
        if (!RoomFor(root.get())) return false;
        std::unique_ptr<char[]> buf(new char[kBufferBytes]);
        size_t done = 0;
        for (const Entry& e : plan) {
            if (!Write(root.get(), e, buf.get())) return false;
            ++done;
            // The total is the size of the plan, so it counts folders but leaves out skipped
            // "__MACOSX/" entries.
            if (opts_.progress) opts_.progress(done, plan.size());
        }
        return true;
    }

private:
    // The log line carries the archive's label, while the caller's string gets the bare reason.
    // Returning false lets a check fail in a single statement.
    bool Fail(const std::string& why) {
        std::string text = "ZipExtractor: " + label_ + ": " + why;
        Log::Error(text);
        if (error_) *error_ = why;
        return false;
    }

    // Checks every entry's name, type and declared sizes without unpacking anything. One refused
    // entry refuses the archive.
    bool Plan(std::vector<Entry>& plan) {
        zip_int64_t n = zip_get_num_entries(za_, 0);
        if (n < 0) return Fail("cannot read the archive");
        for (zip_int64_t i = 0; i < n; ++i) {
            auto idx = static_cast<zip_uint64_t>(i);
            const char* raw = zip_get_name(za_, idx, ZIP_FL_ENC_RAW);
            if (!raw) return Fail("cannot read the name of entry " + std::to_string(i));
            std::string name = raw;
            // Skipped before the other checks, so these entries add nothing to `total_`.
            // `LayoutCheck` still covers them.
            if (name.rfind("__MACOSX/", 0) == 0) continue;
            // The trailing "/" marks a folder and is cut off, as the path check would otherwise
            // see an empty last segment.
            bool folder = !name.empty() && name.back() == '/';
            std::string path = folder ? name.substr(0, name.size() - 1) : name;
            if (!IsSafeEntryPath(path)) return Fail("refused entry '" + name + "' (unsafe path)");
            const std::string& root = opts_.entryRoot;
            // The "/" is part of the comparison, so with the root "level3" the path "level3/a"
            // passes while "level30/a" is refused.
            if (!root.empty() && path != root && path.compare(0, root.size() + 1, root + "/") != 0)
                return Fail("refused entry '" + name + "' (outside '" + root + "/')");
            zip_uint8_t opsys = 0;
            zip_uint32_t attr = 0;
            // For entries made on Unix, the upper 16 bits of the attributes hold the file mode,
            // which tells a link from a regular file.
            if (zip_file_get_external_attributes(za_, idx, 0, &opsys, &attr) == 0 && opsys == ZIP_OPSYS_UNIX &&
                S_ISLNK(static_cast<mode_t>(attr >> 16)))
                return Fail("refused entry '" + name + "' (symbolic link)");
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(za_, idx, 0, &st) != 0) return Fail("cannot read entry '" + name + "'");
            if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
                return Fail("refused entry '" + name + "' (encrypted)");
            // Without both sizes neither the ratio nor the total below could be judged.
            if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
                return Fail("refused entry '" + name + "' (no declared size)");
            uint64_t size = folder ? 0 : st.size;
            // A compressed size of 0 counts as 1. With a `maxRatio` of 100, an entry of 2097152
            // bytes packed into 10000 is refused, because only 1000000 would be allowed.
            if (size >= kRatioFloor &&
                static_cast<double>(size) > opts_.maxRatio * static_cast<double>(std::max<uint64_t>(st.comp_size, 1)))
                return Fail("refused entry '" + name + "' (" + std::to_string(size) + " bytes from " +
                            std::to_string(st.comp_size) + ": compressed more than " + FormatRatio() + " to 1)");
            // `total_` never passes the limit, so the subtraction cannot wrap. With a limit of 100
            // and 70 planned, an entry of 30 still fits and one of 31 does not.
            if (size > opts_.maxTotalBytes - total_)
                return Fail("refused: the entries unpack to more than the limit of " +
                            std::to_string(opts_.maxTotalBytes) + " bytes");
            total_ += size;
            plan.push_back({idx, path, folder, size});
        }
        return true;
    }

    std::string FormatRatio() const { return std::to_string(static_cast<long long>(opts_.maxRatio)); }

    // The declared sizes must fit in the free space of the target's disk, less the margin.
    bool RoomFor(int dir) {
        struct statvfs vfs {};
        if (::fstatvfs(dir, &vfs) != 0) return true;  // no figure to check against
        uint64_t avail = static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
        // Stops at 0 when the margin is larger than the free space, where a plain subtraction
        // would wrap to a huge figure.
        uint64_t usable = avail > opts_.freeSpaceMargin ? avail - opts_.freeSpaceMargin : 0;
        if (total_ > usable)
            return Fail("refused: the entries unpack to " + std::to_string(total_) + " bytes, " +
                        std::to_string(avail) + " bytes are free and " + std::to_string(opts_.freeSpaceMargin) +
                        " must stay free");
        return true;
    }

    // Walks down to the entry's folder one descriptor at a time, streams the data into a temporary
    // file there and renames it. A failure before the rename leaves an existing file of that name
    // untouched.
    bool Write(int root, const Entry& e, char* buf) {
        std::vector<std::string> parts = Split(e.name);
        // The last part of a file's path is its own name: "a/b.txt" has one folder to enter, and
        // the folder entry "a/b" has two.
        size_t folders = e.folder ? parts.size() : parts.size() - 1;
        UniqueFd cur;
        int dir = root;
        std::string why;
        for (size_t i = 0; i < folders; ++i) {
            UniqueFd next = fs::EnterFolder(dir, parts[i], true, e.name, &why);
            if (!next) return Fail("cannot unpack '" + e.name + "': " + why);
            // `dir` only borrows the descriptor that `cur` owns, so `cur` has to live until the
            // rename or unlink below.
            cur = std::move(next);
            dir = cur.get();
        }
        if (e.folder) return true;
        const std::string& base = parts.back();
        // A name no entry can have, so writing it never touches another entry.
        std::string tmp = "." + base.substr(0, 200) + "\x7f";
        // Opened before the temporary file is created, so an entry that cannot be opened leaves
        // nothing to remove.
        zip_file_t* zf = zip_fopen_index(za_, e.index, 0);
        if (!zf) return Fail("cannot open entry '" + e.name + "': " + zip_strerror(za_));
        // `O_TRUNC` reuses a file left by an interrupted run, and `O_NOFOLLOW` makes the open fail
        // if a symbolic link stands at that name.
        UniqueFd out(::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!out) {
            zip_fclose(zf);
            return Fail("cannot create a temporary file for '" + e.name + "': " + std::strerror(errno));
        }
        bool ok = true;
        uint64_t written = 0;
        while (true) {
            zip_int64_t n = zip_fread(zf, buf, kBufferBytes);
            if (n < 0) {
                ok = false;
                why = std::string("cannot read entry '") + e.name + "': " + zip_file_strerror(zf);
                break;
            }
            if (n == 0) break;
            // `written` never exceeds `e.size`, so the subtraction cannot wrap. The test comes
            // before the write, which keeps the surplus block off the disk.
            if (static_cast<uint64_t>(n) > e.size - written) {  // stopped at the declared size
                ok = false;
                why = "entry '" + e.name + "' unpacks to more than its declared " + std::to_string(e.size) + " bytes";
                break;
            }
            written += static_cast<uint64_t>(n);
            if (!WriteAll(out.get(), buf, static_cast<size_t>(n))) {
                ok = false;
                why = "cannot write '" + e.name + "': " + std::strerror(errno);
                break;
            }
        }
        zip_fclose(zf);
        // `close` can report a write error that came late, so its result counts and it must run
        // before the rename. `release` gives up ownership so that the descriptor is not closed
        // twice.
        if (ok && ::close(out.release()) != 0) {
            ok = false;
            why = "cannot write '" + e.name + "': " + std::strerror(errno);
        }
        // Both names lie in the same folder, so the rename swaps the finished file in as one step.
        if (ok && ::renameat(dir, tmp.c_str(), dir, base.c_str()) != 0) {
            ok = false;
            why = "cannot replace '" + e.name + "': " + std::strerror(errno);
        }
        if (!ok) {
            ::unlinkat(dir, tmp.c_str(), 0);
            return Fail(why);
        }
        return true;
    }

    zip_t* za_;
    std::string label_, target_;
    std::string* error_;
    const ZipExtractOptions& opts_;
    ReadAt read_;
    uint64_t archiveSize_;
    uint64_t total_ = 0;  // declared bytes of the planned entries
};

// The text belongs to `err`, so it is copied before `zip_error_fini` frees it.
std::string ZipErrorText(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string s = zip_error_strerror(&err);
    zip_error_fini(&err);
    return s;
}

}  // namespace

bool IsSafeEntryPath(const std::string& name) { return IsSafeRelativePath(name); }

// `progress` and `entryRoot` keep their defaults, and the caller sets them if needed.
ZipExtractOptions ZipExtractOptions::From(const InputLimits& limits, std::string root) {
    ZipExtractOptions o;
    o.maxTotalBytes = limits.maxUnpackedBytes;
    o.freeSpaceMargin = limits.unpackFreeSpaceMargin;
    o.maxRatio = limits.maxCompressionRatio;
    o.root = std::move(root);
    return o;
}

bool ExtractZip(const std::string& archivePath, const std::string& targetDir, std::string* error,
                const ZipExtractOptions& options) {
    int code = 0;
    zip_t* za = zip_open(archivePath.c_str(), ZIP_RDONLY, &code);
    if (!za) {
        std::string why = "cannot read the archive: " + ZipErrorText(code);
        Log::Error("ZipExtractor: " + archivePath + ": " + why);
        if (error) *error = why;
        return false;
    }
    // A second descriptor on the same path serves the raw reads of `LayoutCheck`, and its size
    // sets the bounds for them.
    UniqueFd file(::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0) {
        zip_discard(za);
        std::string why = std::string("cannot read the archive: ") + std::strerror(errno);
        Log::Error("ZipExtractor: " + archivePath + ": " + why);
        if (error) *error = why;
        return false;
    }
    // The lambda holds the bare descriptor, so `file` must stay open until `Run` returns. True
    // means that all `n` bytes arrived; reaching the end of the file early counts as failure.
    ReadAt read = [fd = file.get()](uint64_t offset, void* out, size_t n) {
        auto* p = static_cast<char*>(out);
        while (n > 0) {
            ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
            if (got <= 0) {
                if (got < 0 && errno == EINTR) continue;
                return false;
            }
            p += got;
            n -= static_cast<size_t>(got);
            offset += static_cast<uint64_t>(got);
        }
        return true;
    };
    bool ok = Extractor(za, archivePath, targetDir, error, options, read, static_cast<uint64_t>(st.st_size)).Run();
    // The archive was only read, so it is discarded and there is nothing to write back.
    zip_discard(za);
    return ok;
}

bool ExtractZipFromMemory(const void* data, size_t size, const std::string& targetDir, std::string* error,
                          const ZipExtractOptions& options) {
    zip_error_t err;
    zip_error_init(&err);
    // The 0 tells libzip not to free `data`. The buffer stays the caller's and must remain valid
    // until this function returns.
    zip_source_t* src = zip_source_buffer_create(data, size, 0, &err);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    if (!za) {
        std::string why = std::string("cannot read the archive: ") + zip_error_strerror(&err);
        // A successful open hands `src` to the archive; after a failed one it is still ours to
        // free.
        if (src) zip_source_free(src);
        zip_error_fini(&err);
        Log::Error("ZipExtractor: (memory): " + why);
        if (error) *error = why;
        return false;
    }
    zip_error_fini(&err);
    ReadAt read = [data, size](uint64_t offset, void* out, size_t n) {
        // Written without `offset + n`, which could overflow. With 10 bytes, a read of 3 at offset
        // 8 is refused because only 2 remain.
        if (offset > size || n > size - offset) return false;
        std::memcpy(out, static_cast<const char*>(data) + offset, n);
        return true;
    };
    bool ok = Extractor(za, "(memory)", targetDir, error, options, read, size).Run();
    zip_discard(za);
    return ok;
}

}  // namespace vorn
