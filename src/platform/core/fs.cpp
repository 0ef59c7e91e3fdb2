/*
 * Reads, writes, copies, renames and removes files through POSIX descriptors, reporting failure by
 * the result plus an optional error text. Calls that take a root split off the last name, walk
 * from the root to its folder one descriptor at a time without following links below the root, and
 * then act on the name relative to the last descriptor. Writes and copies fill a temporary file in
 * the destination's own folder and rename it over the target, so a reader opening the target finds
 * the old content or the new, not a half-written mix.
 */
#include "vorn/core/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace sfs = std::filesystem;

namespace vorn {

// Judges the text alone and does not touch the disk. Every segment between slashes must be a real
// name, so "a//b", "a/" and "a/../b" are all refused along with absolute paths.
bool IsSafeRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
    if (path.size() >= 2 && path[1] == ':') return false;  // drive letter
    // The unsigned type matters: with a signed char, the bytes of UTF-8 names would be negative
    // and fail the test below 0x20.
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f) return false;
    size_t start = 0;
    // For "maps/../x" the first segment is "maps", start moves to 5, and the second segment ".."
    // ends the check with false. A trailing slash leaves an empty last segment, which is refused
    // too.
    while (true) {
        size_t slash = path.find('/', start);
        std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (seg.empty() || seg == "." || seg == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

}  // namespace vorn

namespace vorn::fs {

namespace {
// Reads errno, so it must run before any other call that could change it, such as the close on an
// error path.
std::string ErrnoText(const std::string& what, const std::string& path) {
    return what + " '" + path + "': " + std::strerror(errno);
}

// Shared by the text and byte readers; Out only needs reserve and insert. An empty file gives an
// empty value, while nullopt means failure.
template <class Out>
std::optional<Out> ReadAll(const std::string& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = ErrnoText("cannot open", path);
        return std::nullopt;
    }
    struct stat st {};
    // Linux lets a folder be opened read-only and fails only at the read, so it is caught here to
    // give a clearer message.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        if (error) *error = "is a folder: '" + path + "'";
        return std::nullopt;
    }
    Out out;
    // The size only saves reallocations. The loop reads until end of file, so a file that reports
    // size 0, as many under /proc do, or one that grows meanwhile is still read on.
    if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = ErrnoText("cannot read", path);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}
}  // namespace

std::optional<std::string> ReadText(const std::string& path, std::string* error) {
    return ReadAll<std::string>(path, error);
}

std::optional<std::vector<uint8_t>> ReadBytes(const std::string& path, std::string* error) {
    return ReadAll<std::vector<uint8_t>>(path, error);
}

namespace {
// Declared ahead because WriteAtomic needs it before the folder helpers are defined. Both unnamed
// namespaces in this source are the same one, so this matches the later definition.
bool WriteAtomicIn(const std::string& root, const std::string& path, const void* data, size_t size, std::string* error,
                   bool durable, bool createFolders, const std::string& tempPath);
}  // namespace

bool WriteAtomic(const std::string& path, const void* data, size_t size, std::string* error, bool durable,
                 const std::string& tempPath) {
    return WriteAtomicIn("", path, data, size, error, durable, false, tempPath);  // the folder must exist
}

// Flushes the whole file system that holds the path, not just that file, so one call can cover
// many writes made without the durable flag.
bool SyncFileSystem(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

// create_directories returns false when the folder already exists, so its result is ignored and
// success is decided by whether a folder is there afterwards.
bool CreateDirectories(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return !ec && std::filesystem::is_directory(path, ec);
}

// Follows links, so a link whose target is gone counts as absent. An error while looking also
// gives false.
bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

}  // namespace vorn::fs

namespace vorn::fs {

// The self-check keeps an object assigned to itself from closing the descriptor it is about to
// keep.
UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// Returns false in every case, so that callers can set the text and fail in one statement.
bool SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Normalises by text only: "/a/b/../c/" becomes "/a/c" with no look at the disk. A lone "/" is
// kept.
std::string Trimmed(const std::string& p) {
    std::string s = sfs::path(p).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// `path` relative to `root` ("" for root itself); false when it is not inside.
bool RelativeTo(const std::string& root, const std::string& path, std::string& rel) {
    if (root.empty()) return false;
    std::string r = Trimmed(root), p = Trimmed(path);
    if (p == r) {
        rel.clear();
        return true;
    }
    // The added slash makes the match stop at a whole name: root "/data" accepts "/data/x" but not
    // "/database/x".
    std::string prefix = r == "/" ? r : r + "/";
    if (p.rfind(prefix, 0) != 0) return false;
    rel = p.substr(prefix.size());
    // Normalising cannot remove leading ".." parts from a relative path. With root ".." and path
    // "../..", the prefix "../" matches and leaves "..", which is above the root and so refused.
    return !rel.empty() && rel != ".." && rel.rfind("../", 0) != 0;
}

// Empty pieces are dropped, and an empty text gives no segments, so asking for the root itself
// enters nothing further.
std::vector<std::string> Segments(const std::string& rel) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < rel.size()) {
        size_t slash = rel.find('/', start);
        if (slash == std::string::npos) slash = rel.size();
        if (slash > start) out.push_back(rel.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

// An empty folder, which SplitLast gives for a bare file name, means the current directory. The
// result of the creation is not checked because a failure shows up in the open that follows.
UniqueFd OpenPlainFolder(const std::string& folder, bool create, std::string* error) {
    std::string f = folder.empty() ? std::string(".") : folder;
    if (create) CreateDirectories(f);
    int fd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) SetError(error, ErrnoText("cannot open the folder", f));
    return UniqueFd(fd);
}

// The folder of `path` and its last name.
void SplitLast(const std::string& path, std::string& folder, std::string& name) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = p;
    } else {
        folder = slash == 0 ? "/" : p.substr(0, slash);
        name = p.substr(slash + 1);
    }
}

}  // namespace

// Takes a single step down from an open folder. EEXIST is accepted when creating, since the open
// then decides whether the existing entry is a real folder. The label is used only in messages.
UniqueFd EnterFolder(int dir, const std::string& name, bool create, const std::string& label, std::string* error) {
    if (create && ::mkdirat(dir, name.c_str(), 0755) != 0 && errno != EEXIST) {
        SetError(error, ErrnoText("cannot create the folder", label));
        return UniqueFd();
    }
    int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st {};
        // With O_DIRECTORY and O_NOFOLLOW a link can fail with the same error as a plain file, so
        // the entry itself is examined to tell the two apart.
        if (errno != ENOENT && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            SetError(error, "'" + label + "' is a symbolic link: not followed");
        else
            SetError(error, ErrnoText("cannot enter the folder", label));
    }
    return UniqueFd(fd);
}

// For root "/data" and folder "/data/a/b" this opens "/data" by path, then "a" from it, then "b"
// from "a". A folder not inside the root, or an empty root, is opened by its plain path instead,
// where links are followed.
UniqueFd OpenFolderBeneath(const std::string& root, const std::string& folder, bool create, std::string* error) {
    std::string rel;
    if (!RelativeTo(root, folder, rel)) return OpenPlainFolder(folder, create, error);
    UniqueFd cur = OpenPlainFolder(Trimmed(root), create, error);
    std::string label = Trimmed(root);
    for (const std::string& seg : Segments(rel)) {
        if (!cur) break;
        label += "/" + seg;
        // The next folder is opened before the assignment closes its parent. On failure cur
        // becomes empty and the loop stops, so the error text of the failing step is kept.
        cur = EnterFolder(cur.get(), seg, create, label, error);
    }
    return cur;
}

// The folder must already exist; only the file itself can be created, if flags ask for it. The
// mode counts only in that case.
UniqueFd OpenFileBeneath(const std::string& root, const std::string& path, int flags, unsigned mode,
                         std::string* error) {
    std::string folder, name;
    SplitLast(path, folder, name);
    if (name.empty() || name == "." || name == "..") {
        SetError(error, "not a file path: '" + path + "'");
        return UniqueFd();
    }
    UniqueFd dir = OpenFolderBeneath(root, folder, false, error);
    if (!dir) return dir;
    int fd = ::openat(dir.get(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    // ELOOP is what O_NOFOLLOW reports when the last name is a link.
    if (fd < 0) SetError(error, ErrnoText(errno == ELOOP ? "a symbolic link, not followed:" : "cannot open", path));
    return UniqueFd(fd);
}

// The descriptor serves only to show that the walk succeeded and is closed as soon as it has been
// tested.
bool CreateDirectoriesBeneath(const std::string& root, const std::string& folder, std::string* error) {
    return static_cast<bool>(OpenFolderBeneath(root, folder, true, error));
}

bool WriteAtomicBeneath(const std::string& root, const std::string& path, const void* data, size_t size,
                        std::string* error, bool durable, const std::string& tempPath) {
    return WriteAtomicIn(root, path, data, size, error, durable, true, tempPath);
}

namespace {
// One folder descriptor serves every step, so the temporary file and the rename stay in the same
// folder even if the path is changed meanwhile. Each failure after the temporary file is created
// removes it again.
bool WriteAtomicIn(const std::string& root, const std::string& path, const void* data, size_t size, std::string* error,
                   bool durable, bool createFolders, const std::string& tempPath) {
    std::string folder, name, tmpFolder, tmpName;
    SplitLast(path, folder, name);
    std::string tmp = tempPath.empty() ? path + "_" : tempPath;
    SplitLast(tmp, tmpFolder, tmpName);
    // The folders are compared as text, so the same folder spelled in two ways is refused. A path
    // ending in a slash fails here too when no temporary is given: "a/b/" yields "a/b/_", whose
    // folder is "a/b" and not "a".
    if (tmpFolder != folder) return SetError(error, "the temporary '" + tmp + "' is not beside '" + path + "'");
    UniqueFd dir = OpenFolderBeneath(root, folder, createFolders, error);
    if (!dir) return false;
    // Whatever lies at the temporary name (a planted link included) is removed, not followed.
    if (::unlinkat(dir.get(), tmpName.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM)
        return SetError(error, ErrnoText("cannot remove", tmp));
    // O_EXCL insists on a new file. A folder at the temporary name gets past the removal above and
    // is reported here as a failure to create.
    UniqueFd fd(::openat(dir.get(), tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) return SetError(error, ErrnoText("cannot create", tmp));
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    // A write may accept fewer bytes than asked, so the rest is offered again. Size 0 skips the
    // loop and leaves an empty file.
    while (left > 0) {
        ssize_t n = ::write(fd.get(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetError(error, ErrnoText("cannot write", tmp));
            ::unlinkat(dir.get(), tmpName.c_str(), 0);
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (!durable) ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);  // a hint: its failure changes nothing
    bool flushed = !durable || ::fsync(fd.get()) == 0;
    // The descriptor is released first so that the destructor does not close the same number a
    // second time. Closing can report a late write error, hence the check before the rename.
    if (::close(fd.release()) != 0) flushed = false;
    if (!flushed) {
        SetError(error, ErrnoText("cannot flush", tmp));
        ::unlinkat(dir.get(), tmpName.c_str(), 0);
        return false;
    }
    if (::renameat(dir.get(), tmpName.c_str(), dir.get(), name.c_str()) != 0) {
        SetError(error, ErrnoText("cannot rename", tmp));
        ::unlinkat(dir.get(), tmpName.c_str(), 0);
        return false;
    }
    return true;
}
}  // namespace

bool RenameBeneath(const std::string& root, const std::string& from, const std::string& to, std::string* error) {
    std::string fromFolder, fromName, toFolder, toName;
    SplitLast(from, fromFolder, fromName);
    SplitLast(to, toFolder, toName);
    UniqueFd a = OpenFolderBeneath(root, fromFolder, false, error);
    if (!a) return false;
    // The same folder is duplicated rather than shared, because each UniqueFd closes its own
    // descriptor.
    UniqueFd b = toFolder == fromFolder ? UniqueFd(::dup(a.get())) : OpenFolderBeneath(root, toFolder, false, error);
    if (!b) return false;
    if (::renameat(a.get(), fromName.c_str(), b.get(), toName.c_str()) != 0)
        return SetError(error, ErrnoText("cannot rename", from));
    return true;
}

// The source is opened by its plain path and may lie outside the root; only the destination is
// walked to, with its folders created on the way.
bool CopyFileBeneath(const std::string& root, const std::string& source, const std::string& destination,
                     std::string* error) {
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return SetError(error, ErrnoText("cannot open", source));
    std::string folder, name;
    SplitLast(destination, folder, name);
    UniqueFd dir = OpenFolderBeneath(root, folder, true, error);
    if (!dir) return false;
    std::string tmpName = name + "_", tmp = destination + "_";
    if (::unlinkat(dir.get(), tmpName.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM)
        return SetError(error, ErrnoText("cannot remove", tmp));
    UniqueFd out(::openat(dir.get(), tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out) return SetError(error, ErrnoText("cannot create", tmp));
    std::vector<char> buf(1 << 20);
    bool ok = true;
    while (ok) {
        ssize_t n = ::read(in.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = SetError(error, ErrnoText("cannot read", source));
            break;
        }
        if (n == 0) break;
        // If 1000 bytes were read and the first write takes 600, done becomes 600 and the next
        // write offers the remaining 400.
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = ::write(out.get(), buf.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0)
                ok = SetError(error, ErrnoText("cannot write", tmp));
            else
                done += w;
        }
    }
    // Runs only after a full copy; otherwise the destructor closes the file. Removing the
    // temporary name below works while it is still open.
    if (ok && ::close(out.release()) != 0) ok = SetError(error, ErrnoText("cannot write", tmp));
    if (ok && ::renameat(dir.get(), tmpName.c_str(), dir.get(), name.c_str()) != 0)
        ok = SetError(error, ErrnoText("cannot rename", tmp));
    if (!ok) ::unlinkat(dir.get(), tmpName.c_str(), 0);
    return ok;
}

// Succeeds when there is nothing to remove, so it can be repeated. A link is removed itself, and
// its target stays.
bool RemoveBeneath(const std::string& root, const std::string& path, std::string* error) {
    std::string folder, name;
    SplitLast(path, folder, name);
    if (name.empty() || name == "." || name == "..") return SetError(error, "not a removable path: '" + path + "'");
    // The text is held back here, since a folder that does not exist counts as success and should
    // leave the caller's error untouched.
    std::string why;
    UniqueFd dir = OpenFolderBeneath(root, folder, false, &why);
    if (!dir) {
        if (!fs::Exists(folder)) return true;  // nothing there
        return SetError(error, why);
    }
    if (::unlinkat(dir.get(), name.c_str(), 0) == 0 || errno == ENOENT) return true;
    // These two codes are how unlinkat refuses a folder, so they lead on to the recursive removal;
    // other errors end here.
    if (errno != EISDIR && errno != EPERM) return SetError(error, ErrnoText("cannot remove", path));
    // A folder: removed through the descriptor already reached, so no link on
    // the way is followed (remove_all removes links inside, not what they name).
    std::error_code ec;
    // With descriptor 7 and name "old" the path is "/proc/self/fd/7/old", so dir has to stay open
    // until the removal is finished.
    sfs::remove_all("/proc/self/fd/" + std::to_string(dir.get()) + "/" + name, ec);
    if (ec) return SetError(error, "cannot remove '" + path + "': " + ec.message());
    return true;
}

}  // namespace vorn::fs
