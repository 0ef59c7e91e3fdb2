// vorn-pack: builds bundles, checksum lists, sub-app archives, the packaged
// folder and server trees; signs game code modules; serves a tree for tests.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "tools/pack.h"
#include "vorn/core/log.h"

namespace vorn::pack {
namespace {
std::vector<Command>& Table() {
    static std::vector<Command> t;
    return t;
}
const Command* g_current = nullptr;
bool g_shown = false;
double g_lastLine = 0;

std::string Name() { return g_current ? std::string("vorn-pack ") + g_current->name : std::string("vorn-pack"); }

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void PrintCommands(std::FILE* out) {
    std::fprintf(out, "usage: vorn-pack COMMAND ARGS [options]\n\ncommands:\n");
    for (auto& c : Table()) {
        if (c.usage.size() <= 40)
            std::fprintf(out, "  %-40s %s\n", c.usage.c_str(), c.summary.c_str());
        else
            std::fprintf(out, "  %s\n  %-40s %s\n", c.usage.c_str(), "", c.summary.c_str());
    }
}

bool IsHelp(const char* a) { return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0; }

const Command* Find(const char* name) {
    for (auto& c : Table())
        if (c.name == name) return &c;
    return nullptr;
}

void PrintHelp(const Command& c) {
    std::printf("usage: vorn-pack %s\n\n%s\n", c.usage.c_str(), c.summary.c_str());
    if (!c.help.empty()) std::printf("\n%s", c.help.c_str());
    std::printf("\nExit status: 0 success, 1 failure (the reason is printed), 2 usage error.\n");
}
}  // namespace

Registrar::Registrar(Command c) { Table().push_back(std::move(c)); }
const std::vector<Command>& Commands() { return Table(); }
const Command* CurrentCommand() { return g_current; }

int UsageError(const std::string& reason) {
    EndProgress();
    std::fprintf(stderr, "%s: %s\n", Name().c_str(), reason.c_str());
    if (g_current) std::fprintf(stderr, "usage: vorn-pack %s\n", g_current->usage.c_str());
    std::fprintf(stderr, "See '%s --help'.\n", Name().c_str());
    return kExitUsage;
}

int Fail(const std::string& text) {
    EndProgress();
    std::fprintf(stderr, "%s: %s\n", Name().c_str(), text.c_str());
    return kExitFailure;
}

bool ParseArgs(int argc, char** argv, const std::vector<std::string>& valueOptions,
               const std::vector<std::string>& flags, Args& out) {
    auto in = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    bool end = false;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (end || a.size() < 2 || a[0] != '-') {
            out.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            end = true;
            continue;
        }
        std::string name = a.rfind("--", 0) == 0 ? a.substr(2) : a.substr(1), value;
        bool inlineValue = false;
        if (size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        if (in(flags, name) && !inlineValue) {
            out.values[name] = "1";
        } else if (in(valueOptions, name)) {
            if (!inlineValue) {
                if (i + 1 >= argc) {
                    UsageError("option '--" + name + "' needs a value");
                    return false;
                }
                value = argv[++i];
            }
            out.values[name] = value;
        } else {
            UsageError("unknown option '" + a + "'");
            return false;
        }
    }
    return true;
}

void ShowProgress(const std::string& label, float fraction) {
    int pct = static_cast<int>(std::clamp(fraction, 0.0f, 1.0f) * 100);
    if (!::isatty(STDERR_FILENO)) {
        double now = SteadySeconds();
        if (g_lastLine == 0) g_lastLine = now;
        if (now - g_lastLine < 5.0) return;
        g_lastLine = now;
        std::fprintf(stderr, "%s: %d%%\n", label.c_str(), pct);
        return;
    }
    int filled = pct * 30 / 100;
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", label.c_str(), std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(30 - filled), '-').c_str(), pct);
    std::fflush(stderr);
    g_shown = true;
}

void EndProgress() {
    if (g_shown) std::fputc('\n', stderr);
    g_shown = false;
    g_lastLine = 0;
}

}  // namespace vorn::pack

int main(int argc, char** argv) {
    using namespace vorn::pack;
    vorn::Log::SetMinimumLevel(vorn::LogLevel::Warning);  // the library's own info lines are not the tool's output
    if (argc < 2) {
        PrintCommands(stderr);
        std::fprintf(stderr, "\nSee 'vorn-pack COMMAND --help' for one command.\n");
        return kExitUsage;
    }
    if (IsHelp(argv[1])) {
        std::printf(
            "vorn-pack builds what the shell reads: bundles, checksum lists, sub-app archives, the\n"
            "packaged folder and server trees; it signs game code modules and serves a tree over\n"
            "HTTPS for trying updates locally.\n\n");
        PrintCommands(stdout);
        std::printf("\n'vorn-pack COMMAND --help' shows the arguments and options of one command.\n");
        return kExitOk;
    }
    const Command* c = Find(argv[1]);
    if (!c) {
        std::fprintf(stderr, "vorn-pack: unknown command '%s'\nSee 'vorn-pack --help'.\n", argv[1]);
        return kExitUsage;
    }
    g_current = c;
    for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        if (IsHelp(argv[i])) {
            PrintHelp(*c);
            return kExitOk;
        }
    return c->run(argc - 2, argv + 2);
}
