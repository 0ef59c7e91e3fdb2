// vorn-bench-plan [--entries N]: parses a checksum list of N entries (default
// 1,000,000) and plans the update against it, as the main pack update does
// before its first download. Prints, per scenario, the time of the parse and of
// the plan and the peak memory above the list texts themselves.
//
// Scenarios:
//   fresh    nothing installed: the real disk (an empty folder), every file planned for download
//   current  everything installed and unchanged (installed list = server list; the disk
//            is a stand-in that answers at once, so the figure is the planning alone)
//   half     as current, with every second file changed
//
// Each scenario runs in its own process, so each peak is its own.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "delivery/update_plan.h"
#include "vorn/core/log.h"
#include "vorn/delivery/delivery_records.h"

using namespace vorn;

namespace {

// A checksum of 32 hex digits derived from the index (hashing a million
// contents would only measure MD5).
std::string SumOf(size_t i, bool changed = false) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016zx%016zx", i * 2654435761u + (changed ? 1 : 0), i);
    return buf;
}

std::string PathOf(size_t i) {
    return "mainapp/level" + std::to_string(i / 1000) + "/asset" + std::to_string(i) + ".bndl";
}

std::string MakeList(size_t n) {
    std::string text;
    text.reserve(n * 64);
    for (size_t i = 0; i < n; ++i) {
        text += PathOf(i);
        text += '|';
        text += SumOf(i);
        text += '\n';
    }
    return text;
}

// Every file is there (no temporary files); its MD5 is the listed one, or a
// different one for every second file when `half`.
struct StandInDisk : UpdateDisk {
    bool half = false;
    bool Exists(const std::string& path) override { return path.back() != '_'; }
    std::vector<std::string> Hash(const std::vector<std::string>& paths) override {
        std::vector<std::string> out;
        out.reserve(paths.size());
        for (const auto& p : paths) {
            size_t at = p.rfind("/asset") + 6;
            size_t i = std::strtoull(p.c_str() + at, nullptr, 10);
            out.push_back(SumOf(i, half && i % 2 == 1));
        }
        return out;
    }
};

long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
    return -1;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

int RunScenario(const std::string& name, size_t n) {
    std::string server = MakeList(n);
    std::string installed = name == "fresh" ? std::string() : server;
    char tmpl[] = "/tmp/vorn-bench-plan-XXXXXX";
    std::string data = ::mkdtemp(tmpl) ? tmpl : "/tmp";
    ResetPeak();
    long base = StatusKb("VmRSS:");

    auto t0 = std::chrono::steady_clock::now();
    ChecksumListView list = ChecksumListView::Parse(server);
    auto t1 = std::chrono::steady_clock::now();
    UpdatePlan plan;
    if (name == "fresh") {
        RealUpdateDisk disk;
        plan = PlanUpdate(list, installed, data, disk);
    } else {
        StandInDisk disk;
        disk.half = name == "half";
        plan = PlanUpdate(list, installed, data, disk);
    }
    auto t2 = std::chrono::steady_clock::now();
    long peak = StatusKb("VmHWM:");
    ::rmdir(data.c_str());

    double listMb = static_cast<double>(server.size() + installed.size()) / (1024.0 * 1024.0);
    std::printf(
        "%-8s entries %zu  lists %.1f MB  parse %.3f s  plan %.3f s (%.0f ns/entry)  "
        "peak above the lists %.1f MB  downloads %zu  replacements %zu%s\n",
        name.c_str(), list.entries.size(), listMb, Seconds(t0, t1), Seconds(t1, t2),
        Seconds(t0, t2) * 1e9 / static_cast<double>(n), static_cast<double>(peak - base) / 1024.0, plan.download.size(),
        plan.replace.size(), plan.refusal.empty() ? "" : "  REFUSED");
    std::fflush(stdout);
    return plan.refusal.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    size_t n = 1000000;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::printf(
                "usage: vorn-bench-plan [--entries N]\n"
                "Parses and plans a checksum list of N entries (default 1000000) in three scenarios\n"
                "(fresh, current, half) and prints time and peak memory of each.\n");
            return 0;
        }
        if (a == "--entries" && i + 1 < argc) {
            char* end = nullptr;
            n = std::strtoull(argv[++i], &end, 10);
            if (!end || *end || n == 0) {
                std::fprintf(stderr, "vorn-bench-plan: --entries: not a positive number: '%s'\n", argv[i]);
                return 2;
            }
            continue;
        }
        std::fprintf(stderr, "vorn-bench-plan: unknown option '%s' (see --help)\n", a.c_str());
        return 2;
    }
    Log::SetConsoleEnabled(false);  // the decisions are logged as in an update, to no sink
    int status = 0;
    for (const char* name : {"fresh", "current", "half"}) {
        pid_t pid = ::fork();
        if (pid == 0) std::_Exit(RunScenario(name, n));
        int st = 0;
        ::waitpid(pid, &st, 0);
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) status = 1;
    }
    return status;
}
