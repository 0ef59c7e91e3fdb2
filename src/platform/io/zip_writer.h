#pragma once
// Writes ZIP archives (libzip) for the content tools: files under a folder,
// stored with their paths relative to a base folder, "/"-separated.
#include <string>
#include <vector>

namespace vorn {

struct ZipWriteEntry {
    std::string sourcePath;  // file on disk
    std::string entryName;   // name inside the archive
};

// Writes `archivePath` (replacing it through a temporary name). False with `error` set on failure.
bool WriteZip(const std::string& archivePath, const std::vector<ZipWriteEntry>& entries, std::string* error = nullptr,
              bool compress = true);

}  // namespace vorn
