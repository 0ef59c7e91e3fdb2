#pragma once
// The content folder roots and the three address prefixes that every Part
// builds its file addresses from. Fixed on first use for the engine's life.
#include <string>

#include "vorn/core/export.h"

namespace vorn {

class VORN_API PathUtil {
public:
    // Packaged folder + "/" (no scheme): always read through a request.
    static const std::string& streamingAssetPath();
    // "file://" + persistent folder + "/".
    static const std::string& persistentDataPath();
    // "file://" + temporary cache folder + "/".
    static const std::string& temporaryCachePath();
    // Plain folder paths (no scheme, no trailing "/") for file-system calls.
    static const std::string& persistentFolder();
    static const std::string& temporaryCacheFolder();
    static const std::string& packagedFolder();
};

}  // namespace vorn
