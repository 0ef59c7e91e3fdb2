#include "platform/io/zip_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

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

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            if (fd >= 0) ::close(fd);
            fd = o.fd;
            o.fd = -1;
        }
        return *this;
    }
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

struct Entry {
    zip_uint64_t index;
    std::string name;  // without the trailing "/" of a folder
    bool folder;
};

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

class Extractor {
public:
    Extractor(zip_t* za, std::string label, std::string target, std::string* error, const ZipExtractOptions& o)
        : za_(za), label_(std::move(label)), target_(std::move(target)), error_(error), opts_(o) {}

    bool Run() {
        std::vector<Entry> plan;
        if (!Plan(plan)) return false;
        if (!fs::CreateDirectories(target_)) return Fail("cannot create the folder '" + target_ + "'");
        Fd root(::open(target_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (root.fd < 0) return Fail("cannot open the folder '" + target_ + "': " + std::strerror(errno));
        std::unique_ptr<char[]> buf(new char[kBufferBytes]);
        size_t done = 0;
        for (const Entry& e : plan) {
            if (!Write(root.fd, e, buf.get())) return false;
            ++done;
            if (opts_.progress) opts_.progress(done, plan.size());
        }
        return true;
    }

private:
    bool Fail(const std::string& why) {
        std::string text = "ZipExtractor: " + label_ + ": " + why;
        Log::Error(text);
        if (error_) *error_ = why;
        return false;
    }

    bool Plan(std::vector<Entry>& plan) {
        zip_int64_t n = zip_get_num_entries(za_, 0);
        if (n < 0) return Fail("cannot read the archive");
        for (zip_int64_t i = 0; i < n; ++i) {
            auto idx = static_cast<zip_uint64_t>(i);
            const char* raw = zip_get_name(za_, idx, ZIP_FL_ENC_RAW);
            if (!raw) return Fail("cannot read the name of entry " + std::to_string(i));
            std::string name = raw;
            if (name.rfind("__MACOSX/", 0) == 0) continue;
            bool folder = !name.empty() && name.back() == '/';
            std::string path = folder ? name.substr(0, name.size() - 1) : name;
            if (!IsSafeEntryPath(path)) return Fail("refused entry '" + name + "' (unsafe path)");
            const std::string& root = opts_.entryRoot;
            if (!root.empty() && path != root && path.compare(0, root.size() + 1, root + "/") != 0)
                return Fail("refused entry '" + name + "' (outside '" + root + "/')");
            zip_uint8_t opsys = 0;
            zip_uint32_t attr = 0;
            if (zip_file_get_external_attributes(za_, idx, 0, &opsys, &attr) == 0 && opsys == ZIP_OPSYS_UNIX &&
                S_ISLNK(static_cast<mode_t>(attr >> 16)))
                return Fail("refused entry '" + name + "' (symbolic link)");
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(za_, idx, 0, &st) != 0) return Fail("cannot read entry '" + name + "'");
            if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
                return Fail("refused entry '" + name + "' (encrypted)");
            plan.push_back({idx, path, folder});
        }
        return true;
    }

    // Opens (creating when missing) the folder `part` under `dir`, never through a link.
    bool EnterFolder(int dir, const std::string& part, const std::string& entry, Fd& out) {
        if (::mkdirat(dir, part.c_str(), 0755) != 0 && errno != EEXIST)
            return Fail("cannot create a folder for '" + entry + "': " + std::strerror(errno));
        int fd = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return Fail("cannot enter the folder of '" + entry + "': " + std::strerror(errno));
        out = Fd(fd);
        return true;
    }

    bool Write(int root, const Entry& e, char* buf) {
        std::vector<std::string> parts = Split(e.name);
        size_t folders = e.folder ? parts.size() : parts.size() - 1;
        Fd cur;
        int dir = root;
        for (size_t i = 0; i < folders; ++i) {
            Fd next;
            if (!EnterFolder(dir, parts[i], e.name, next)) return false;
            cur = std::move(next);
            dir = cur.fd;
        }
        if (e.folder) return true;
        const std::string& base = parts.back();
        // A name no entry can have, so writing it never touches another entry.
        std::string tmp = "." + base.substr(0, 200) + "\x7f";
        zip_file_t* zf = zip_fopen_index(za_, e.index, 0);
        if (!zf) return Fail("cannot open entry '" + e.name + "': " + zip_strerror(za_));
        Fd out(::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (out.fd < 0) {
            zip_fclose(zf);
            return Fail("cannot create a temporary file for '" + e.name + "': " + std::strerror(errno));
        }
        bool ok = true;
        std::string why;
        while (true) {
            zip_int64_t n = zip_fread(zf, buf, kBufferBytes);
            if (n < 0) {
                ok = false;
                why = std::string("cannot read entry '") + e.name + "': " + zip_file_strerror(zf);
                break;
            }
            if (n == 0) break;
            if (!WriteAll(out.fd, buf, static_cast<size_t>(n))) {
                ok = false;
                why = "cannot write '" + e.name + "': " + std::strerror(errno);
                break;
            }
        }
        zip_fclose(zf);
        if (ok && ::close(out.fd) != 0) {
            ok = false;
            why = "cannot write '" + e.name + "': " + std::strerror(errno);
        }
        out.fd = -1;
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
};

std::string ZipErrorText(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string s = zip_error_strerror(&err);
    zip_error_fini(&err);
    return s;
}

}  // namespace

bool IsSafeEntryPath(const std::string& name) { return IsSafeRelativePath(name); }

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
    bool ok = Extractor(za, archivePath, targetDir, error, options).Run();
    zip_discard(za);
    return ok;
}

bool ExtractZipFromMemory(const void* data, size_t size, const std::string& targetDir, std::string* error) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(data, size, 0, &err);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    if (!za) {
        std::string why = std::string("cannot read the archive: ") + zip_error_strerror(&err);
        if (src) zip_source_free(src);
        zip_error_fini(&err);
        Log::Error("ZipExtractor: (memory): " + why);
        if (error) *error = why;
        return false;
    }
    zip_error_fini(&err);
    bool ok = Extractor(za, "(memory)", targetDir, error, {}).Run();
    zip_discard(za);
    return ok;
}

}  // namespace vorn
