// vorn-host: runs the shell on a desktop or server, headless or in a window.
#include <cstdio>
#include <cstring>

#include "host/host.h"

int main(int argc, char** argv) {
    using namespace vorn::host;
    auto usage = [] {
        std::fprintf(stderr, "usage: vorn-host COMMAND [options]\n");
        for (auto& c : Commands()) std::fprintf(stderr, "  vorn-host %s\n", c.usage);
        std::fprintf(stderr,
                     "common options: --data DIR --packaged DIR --settings FILE --clock real|virtual\n"
                     "  --platform android|ios|desktop --language NAME --offline --ca-file PEM --server URL\n"
                     "  --events FILE --log FILE --max-seconds N --window [WxH] --screenshot FILE\n"
                     "  --render none|auto|always --host NAME=VALUE\n");
        return kExitUsage;
    };
    if (argc < 2) return usage();
    for (auto& c : Commands())
        if (std::strcmp(c.name, argv[1]) == 0) return c.run(argc - 2, argv + 2);
    return usage();
}
