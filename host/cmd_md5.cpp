// vorn-host md5: the file hash used by updates, one "hash  file" line a file.
#include <cstdio>

#include "host/host.h"
#include "platform/io/digest.h"

namespace vorn::host {
namespace {

// Hashes the named files one after another, without starting an engine session. A file that fails
// is reported on stderr and the rest are still hashed.
int Md5(int argc, char** argv) {
    auto opts = ParseOptions(argc, argv);
    if (!opts) return kExitUsage;
    if (opts->positional.empty()) {
        std::fprintf(stderr, "usage: vorn-host md5 FILE...\n");
        return kExitUsage;
    }
    int status = kExitOk;
    for (const std::string& file : opts->positional) {
        std::string error;
        auto hex = Md5FileHex(file, &error);
        if (!hex) {
            std::fprintf(stderr, "vorn-host md5: %s\n", error.c_str());
            // Never set back: with a good, a missing and a good file, two hashes are printed and
            // the exit code still says failure.
            status = kExitFailure;
            continue;
        }
        std::printf("%s  %s\n", hex->c_str(), file.c_str());
    }
    return status;
}

Registrar reg({"md5", "md5 FILE...                                the file hash used by updates", Md5});

}  // namespace
}  // namespace vorn::host
