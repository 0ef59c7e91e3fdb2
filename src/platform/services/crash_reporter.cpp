// The reference crash reporter: process-wide handlers for fatal signals and
// std::terminate that write a report with a backtrace symbolised through
// backward-cpp and libdw. Everything the handler needs besides the backtrace is
// prepared in static buffers beforehand.
#include "vorn/services/crash_reporter.h"

// backward.hpp tests this macro while it is being included, so the definition has to stay above
// that include.
#define BACKWARD_HAS_DW 1
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <backward.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <typeinfo>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"

#ifndef VORN_SHELL_VERSION
#define VORN_SHELL_VERSION "unknown"
#endif

namespace vorn {

namespace {

constexpr int kLogLines = 40;
constexpr int kLineSize = 240;

// State shared by ordinary code, the log sink and the handlers. nextLine counts the lines logged
// so far and is reduced modulo kLogLines to find a slot; crashing lets only the first crash write
// a report.
struct CrashStatics {
    char folder[1024] = {};
    char version[128] = {};
    char lines[kLogLines][kLineSize] = {};
    std::atomic<unsigned> nextLine{0};
    std::atomic<bool> installed{false}, crashing{false}, fatalExceptions{false};
    std::terminate_handler previousTerminate = nullptr;
};
CrashStatics g;

// SIGABRT is in the list so that a direct abort(), such as a failed assert, leaves a report as
// well.
const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
    }
    return "signal";
}

// write may take only part of the text, so the loop sends the rest; on an error or a zero result
// the remainder is dropped.
void Put(int fd, const char* s) {
    size_t n = std::strlen(s);
    while (n > 0) {
        ssize_t w = ::write(fd, s, n);
        if (w <= 0) return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Writes the report through a temporary name and renames it into place.
void WriteReport(const char* cause) {
    // The folder is empty until Install has run with a data folder, and then no report is written.
    if (!g.folder[0]) return;
    char path[1200], tmp[1210];
    long long ms = static_cast<long long>(WallMs());
    std::snprintf(path, sizeof path, "%s/crash-%lld-%d.txt", g.folder, ms, static_cast<int>(::getpid()));
    // The name ends in .tmp until the report is complete, so PendingReports, which accepts only
    // .txt, never lists a half-written one.
    std::snprintf(tmp, sizeof tmp, "%s.tmp", path);
    int fd = ::open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char head[512];
    std::snprintf(
        head, sizeof head,
        "Vorn crash report\ncause: %s\nversion: %s\nshell_version: %s\ntime_ms: %lld\nfatal: %s\nbacktrace:\n", cause,
        g.version, VORN_SHELL_VERSION, ms, g.fatalExceptions.load() ? "true" : "false");
    Put(fd, head);
    // The stream gets a duplicate descriptor because fclose closes what it owns, while fd is still
    // needed for the log. fclose also flushes, which puts the backtrace ahead of the log lines. If
    // no stream can be opened, the report goes on without a backtrace.
    if (FILE* f = ::fdopen(::dup(fd), "w")) {
        backward::StackTrace st;
        st.load_here(48);
        st.skip_n_firsts(2);
        backward::Printer printer;
        printer.snippet = false;
        printer.color_mode = backward::ColorMode::never;
        printer.address = true;
        printer.object = true;
        printer.print(st, f);
        std::fclose(f);
    }
    Put(fd, "log:\n");
    unsigned next = g.nextLine.load();
    // Prints the ring from oldest to newest. With next = 45, i runs from 5 to 44 and reads slots 5
    // to 39, then 0 to 4; with next = 3 it reads slots 0 to 2.
    for (unsigned i = next > kLogLines ? next - kLogLines : 0; i < next; ++i) {
        Put(fd, g.lines[i % kLogLines]);
        Put(fd, "\n");
    }
    Put(fd, "end\n");
    ::fsync(fd);
    ::close(fd);
    ::rename(tmp, path);
}

// A second fault, for instance while the backtrace is being symbolised, finds crashing set and
// skips the report, so the handler cannot loop. The signal is blocked while its handler runs, so
// the raised one takes effect on return, with the default action restored.
void OnSignal(int sig, siginfo_t*, void*) {
    if (!g.crashing.exchange(true)) {
        char cause[64];
        std::snprintf(cause, sizeof cause, "signal %d (%s)", sig, SignalName(sig));
        WriteReport(cause);
    }
    // Die of the same signal.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void OnTerminate() {
    if (!g.crashing.exchange(true)) {
        std::string cause = "exception: ";
        // The pointer is null when std::terminate was reached without an exception in flight.
        // Rethrowing is how the exception's type and message are recovered.
        if (auto e = std::current_exception()) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                cause += ex.what();
            } catch (...) {
                cause += "of an unknown type";
            }
        } else {
            cause += "none (std::terminate)";
        }
        // Field reads a value up to the end of its line, so a message with a line break would be
        // cut short, and its second line could pass for another field.
        std::replace(cause.begin(), cause.end(), '\n', ' ');
        WriteReport(cause.c_str());
    }
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}

void InstallHandlers() {
    // Room for the symbolisation on the handler's own stack (it also runs after a stack overflow).
    static std::vector<char> altStack(4 << 20);
    stack_t ss{};
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    ::sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = OnSignal;
    // Without SA_ONSTACK the handler would run on the interrupted stack and the block registered
    // above would go unused.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
    g.previousTerminate = std::set_terminate(OnTerminate);
    // The last log lines, kept for the report.
    Log::AddSink([](LogLevel level, const std::string& text) {
        unsigned i = g.nextLine.fetch_add(1) % kLogLines;
        std::snprintf(g.lines[i], kLineSize, "[%s] %s", LogLevelName(level), text.c_str());
    });
}

struct ReporterSlot {
    std::shared_ptr<CrashReporter> reporter;
};

// The leading line break in the key ties the match to the start of a line, so "version" does not
// match inside "shell_version: ". A missing field gives an empty string.
std::string Field(const std::string& text, const std::string& name) {
    std::string key = "\n" + name + ": ";
    size_t at = text.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    return text.substr(at, text.find('\n', at) - at);
}

}  // namespace

std::shared_ptr<CrashReporter> CurrentCrashReporter(Engine& engine) {
    auto& slot = engine.State<ReporterSlot>();
    if (!slot.reporter) slot.reporter = std::make_shared<SignalCrashReporter>();
    return slot.reporter;
}

// Setting null makes the next CurrentCrashReporter call create the default reporter again.
void SetCrashReporter(Engine& engine, std::shared_ptr<CrashReporter> reporter) {
    engine.State<ReporterSlot>().reporter = std::move(reporter);
}

void SignalCrashReporter::Install(const std::string& dataFolder, const std::string& version) {
    folder_ = dataFolder.empty() ? std::string() : dataFolder + "/crash_reports";
    if (!folder_.empty()) fs::CreateDirectories(folder_);
    std::snprintf(g.folder, sizeof g.folder, "%s", folder_.c_str());
    std::snprintf(g.version, sizeof g.version, "%s", version.c_str());
    // A later Install changes the folder and version but registers nothing again; a second sink
    // would store every log line twice.
    if (!g.installed.exchange(true)) InstallHandlers();
}

void SignalCrashReporter::SetReportUncaughtExceptionsAsFatal(bool fatal) { g.fatalExceptions = fatal; }

// Checks the title line first and leaves out untouched when the file is unreadable or something
// else.
bool SignalCrashReporter::ReadReport(const std::string& path, CrashReport& out) {
    auto text = fs::ReadText(path);
    if (!text || text->rfind("Vorn crash report\n", 0) != 0) return false;
    out.path = path;
    out.text = *text;
    out.cause = Field(*text, "cause");
    out.version = Field(*text, "version");
    out.shellVersion = Field(*text, "shell_version");
    return true;
}

std::vector<CrashReport> SignalCrashReporter::PendingReports() const {
    std::vector<CrashReport> out;
    std::error_code ec;
    if (folder_.empty() || !std::filesystem::is_directory(folder_, ec)) return out;
    std::vector<std::string> paths;
    for (auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("crash-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
            paths.push_back(entry.path().string());
    }
    // Names start with the time in milliseconds, so sorting by name puts the oldest report first
    // as long as the times have equally many digits.
    std::sort(paths.begin(), paths.end());
    for (auto& p : paths) {
        CrashReport r;
        if (ReadReport(p, r))
            out.push_back(std::move(r));
        else
            Log::Warning("CrashReporter: " + p + " is not a crash report; left alone");
    }
    return out;
}

bool SignalCrashReporter::Remove(const CrashReport& report) {
    std::error_code ec;
    // False covers both a file that was already gone and a failed removal.
    return std::filesystem::remove(report.path, ec);
}

}  // namespace vorn
