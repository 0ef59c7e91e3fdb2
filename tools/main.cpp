// vorn-pack: builds bundles, checksum lists, sub-app archives, the packaged
// folder and server trees; signs game code modules.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/pack.h"

namespace vorn::pack {
namespace {
// Collects the subcommands that static Registrar objects add before main runs, then picks one by
// the first argument and returns its exit code. The table is a function-local static, built on
// first use, so registration works whatever order the source files' globals are initialized in.
std::vector<Command>& Table() {
    static std::vector<Command> t;
    return t;
}
bool g_shown = false;
}  // namespace

Registrar::Registrar(Command c) { Table().push_back(std::move(c)); }
const std::vector<Command>& Commands() { return Table(); }

void ShowProgress(const std::string& label, float fraction) {
    if (!::isatty(STDOUT_FILENO)) return;
    int pct = static_cast<int>(std::clamp(fraction, 0.0f, 1.0f) * 100);
    // Integer division rounds down: 50% fills 15 of the 30 cells, and 99% fills 29.
    int filled = pct * 30 / 100;
    std::printf("\r%s [%s%s] %3d%%", label.c_str(), std::string(static_cast<size_t>(filled), '#').c_str(),
                std::string(static_cast<size_t>(30 - filled), '-').c_str(), pct);
    std::fflush(stdout);
    g_shown = true;
}

void EndProgress() {
    // Ends the bar's line only if one was drawn, so redirected output gets no stray newline.
    if (g_shown) std::printf("\n");
    g_shown = false;
}

}  // namespace vorn::pack

int main(int argc, char** argv) {
    using namespace vorn::pack;
    auto usage = [] {
        std::fprintf(stderr, "usage: vorn-pack COMMAND ...\n");
        for (auto& c : Commands()) std::fprintf(stderr, "  vorn-pack %s\n", c.usage);
        return kExitUsage;
    };
    if (argc < 2) return usage();
    // The command receives its own arguments from index 0, without the program and command names.
    for (auto& c : Commands())
        if (std::strcmp(c.name, argv[1]) == 0) return c.run(argc - 2, argv + 2);
    return usage();
}
