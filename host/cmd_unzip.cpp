// vorn-host unzip: the ZIP extractor.
#include <cstdio>

#include "host/host.h"
#include "platform/io/zip_extract.h"

namespace vorn::host {
namespace {

int Unzip(int argc, char** argv) {
    auto opts = ParseOptions(argc, argv);
    if (!opts) return kExitUsage;
    if (opts->positional.size() != 2)
        return UsageError(opts->positional.size() < 2 ? "give the ARCHIVE and the target DIR"
                                                      : "unexpected argument '" + opts->positional[2] + "'");
    SetVerbosity(opts->verbosity);
    ProgressBar bar("unzip");
    ZipExtractOptions zo;
    size_t total = 0;
    zo.progress = [&](size_t done, size_t n) {
        total = n;
        bar.Show(n ? static_cast<float>(done) / static_cast<float>(n) : 1.0f);
    };
    std::string error;
    bool ok = ExtractZip(opts->positional[0], opts->positional[1], &error, zo);
    bar.Finish();
    if (!ok) return Failure(opts->positional[0] + ": " + error);
    Say(opts->positional[1] + ": " + std::to_string(total) + " entries");
    return kExitOk;
}

Registrar reg({"unzip", "unzip ARCHIVE DIR", "the extractor", Unzip,
               "Extracts every entry of ARCHIVE under DIR; refuses entries that would land outside it.\n"});

}  // namespace
}  // namespace vorn::host
