// vorn-host md5: the file hash used by updates, one "hash  file" line a file.
#include <cstdio>

#include "host/host.h"
#include "platform/io/digest.h"

namespace vorn::host {
namespace {

int Md5(int argc, char** argv) {
    auto opts = ParseOptions(argc, argv);
    if (!opts) return kExitUsage;
    if (opts->positional.empty()) return UsageError("give one or more files");
    int status = kExitOk;
    for (const std::string& file : opts->positional) {
        std::string error;
        auto hex = Md5FileHex(file, &error);
        if (!hex) {
            status = Failure(error);
            continue;
        }
        Say(*hex + "  " + file);
    }
    return status;
}

Registrar reg({"md5", "md5 FILE...", "the file hash used by updates", Md5,
               "Prints \"HASH  FILE\" per file (the form md5sum prints); exit 1 when a file cannot be read.\n"});

}  // namespace
}  // namespace vorn::host
