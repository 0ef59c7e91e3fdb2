// vorn-host: runs the shell on a desktop or server, headless or in a window.
#include <cstdio>
#include <cstring>

#include "host/host.h"

namespace {

bool IsHelp(const char* a) { return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0; }

const vorn::host::Command* Find(const char* name) {
    for (auto& c : vorn::host::Commands())
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vorn::host;
    SetupTerminal();
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (IsHelp(argv[1])) {
        PrintHelp(nullptr);
        return kExitOk;
    }
    if (std::strcmp(argv[1], "help") == 0) {  // "vorn-host help [COMMAND]"
        const Command* c = argc > 2 ? Find(argv[2]) : nullptr;
        if (argc > 2 && !c) {
            std::fprintf(stderr, "vorn-host: unknown command '%s'\nSee 'vorn-host --help'.\n", argv[2]);
            return kExitUsage;
        }
        PrintHelp(c);
        return kExitOk;
    }
    const Command* c = Find(argv[1]);
    if (!c) {
        if (argv[1][0] == '-')
            std::fprintf(stderr, "vorn-host: '%s' before a command: the command comes first\n", argv[1]);
        else
            std::fprintf(stderr, "vorn-host: unknown command '%s'\n", argv[1]);
        std::fprintf(stderr, "See 'vorn-host --help'.\n");
        return kExitUsage;
    }
    SetCurrentCommand(c);
    for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        if (IsHelp(argv[i])) {
            PrintHelp(c);
            return kExitOk;
        }
    return c->run(argc - 2, argv + 2);
}
