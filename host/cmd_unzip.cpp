// vorn-host unzip: the ZIP extractor.
#include <cstdio>

#include "host/host.h"
#include "platform/io/zip_extract.h"

namespace vorn::host {
namespace {

// Extracts an archive into a folder, turning the extractor's progress calls into a bar and a final
// entry count.
int Unzip(int argc, char** argv) {
    auto opts = ParseOptions(argc, argv);
    if (!opts) return kExitUsage;
    if (opts->positional.size() != 2) {
        std::fprintf(stderr, "usage: vorn-host unzip ARCHIVE DIR\n");
        return kExitUsage;
    }
    ProgressBar bar("unzip");
    ZipExtractOptions zo;
    // Filled by the progress callback, as this is where the entry count comes from. It stays 0 if
    // no call comes.
    size_t total = 0;
    zo.progress = [&](size_t done, size_t n) {
        total = n;
        // With no entries the bar shows full instead of dividing by zero; 3 of 4 gives 0.75.
        bar.Show(n ? static_cast<float>(done) / static_cast<float>(n) : 1.0f);
    };
    std::string error;
    bool ok = ExtractZip(opts->positional[0], opts->positional[1], &error, zo);
    bar.Finish();
    if (!ok) return kExitFailure;  // the extractor logged the reason
    std::printf("%s: %zu entries\n", opts->positional[1].c_str(), total);
    return kExitOk;
}

Registrar reg({"unzip", "unzip ARCHIVE DIR                          the extractor", Unzip});

}  // namespace
}  // namespace vorn::host
