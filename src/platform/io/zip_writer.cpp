/*
 * Builds a ZIP archive from files on disk under a temporary name and renames it over the
 * destination once libzip has written it all. A list without entries takes a separate path that
 * writes a fixed 22-byte record.
 */
#include "platform/io/zip_writer.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>

#include "vorn/core/fs.h"

namespace vorn {

bool WriteZip(const std::string& archivePath, const std::vector<ZipWriteEntry>& entries, std::string* error,
              bool compress) {
    // The temporary name lies beside the archive, so the rename stays within one folder.
    std::string tmp = archivePath + "_";
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    if (entries.empty()) {
        // libzip writes no file for an archive without entries: write the bare
        // end-of-central-directory record of an empty archive ourselves.
        static const unsigned char kEmpty[22] = {0x50, 0x4b, 0x05, 0x06};
        if (!fs::WriteAtomic(archivePath, kEmpty, sizeof kEmpty, error)) return false;
        return true;
    }
    int err = 0;
    zip_t* z = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        if (error) *error = "cannot create '" + tmp + "': " + zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return false;
    }
    for (const auto& e : entries) {
        // This only describes the source; the file's data is read during `zip_close`, so it must
        // stay in place until then.
        zip_source_t* src = zip_source_file(z, e.sourcePath.c_str(), 0, -1);
        if (!src) {
            if (error) *error = "cannot read '" + e.sourcePath + "': " + zip_strerror(z);
            zip_discard(z);
            return false;
        }
        // With `ZIP_FL_OVERWRITE`, a later entry of the same name replaces the earlier one.
        zip_int64_t idx = zip_file_add(z, e.entryName.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            if (error) *error = "cannot add '" + e.entryName + "': " + zip_strerror(z);
            // A failed add leaves `src` with us, while a successful one passes it to the archive.
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
        zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1);
    }
    if (zip_close(z) != 0) {
        if (error) *error = "cannot write '" + tmp + "': " + zip_strerror(z);
        // A failed `zip_close` does not free the archive.
        zip_discard(z);
        return false;
    }
    std::filesystem::rename(tmp, archivePath, ec);
    if (ec) {
        if (error) *error = "cannot rename '" + tmp + "': " + ec.message();
        return false;
    }
    return true;
}

}  // namespace vorn
