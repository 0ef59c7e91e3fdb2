// vorn-host's terminal: log lines filtered by verbosity, the program's own
// messages, the progress bar (log lines are printed above it, never inside
// it) and the log file, which gets every line.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>

#include "host/host.h"
#include "platform/core/format.h"
#include "vorn/core/log.h"

namespace vorn::host {

namespace {

struct ConsoleState {
    std::mutex m;
    Verbosity verbosity = Verbosity::Normal;
    bool errTty = false;
    std::string bar;  // the bar as drawn on the terminal, while one is active
    std::ofstream logFile;
    int terminalSink = 0, fileSink = 0;
};

ConsoleState& State() {
    static ConsoleState* s = new ConsoleState();  // lives through static teardown, as the log does
    return *s;
}

LogLevel Threshold(Verbosity v) {
    switch (v) {
        case Verbosity::Quiet:
            return LogLevel::Error;
        case Verbosity::Verbose:
            return LogLevel::Info;
        case Verbosity::Normal:
            break;
    }
    return LogLevel::Warning;
}

// Writes one line to `out` with the bar lifted off the terminal and put back.
// The caller holds the state's lock.
void WriteLineLocked(ConsoleState& s, std::FILE* out, const std::string& line) {
    bool lift = s.errTty && !s.bar.empty();
    if (lift) std::fputs("\r\033[K", stderr);
    if (lift) std::fflush(stderr);
    std::fputs(line.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
    if (lift) {
        std::fputs(s.bar.c_str(), stderr);
        std::fflush(stderr);
    }
}

void FileLineLocked(ConsoleState& s, LogLevel level, const std::string& text) {
    if (!s.logFile.is_open()) return;
    s.logFile << '[' << LogLevelName(level) << "] " << text << '\n';
    s.logFile.flush();
}

void ApplyMinimumLevel(ConsoleState& s) {
    // Info lines always reach the sinks: the host reads some of them (the code loader's).
    LogLevel min = s.logFile.is_open() ? LogLevel::Debug : LogLevel::Info;
    Log::SetMinimumLevel(min);
}

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void SetupTerminal() {
    ConsoleState& s = State();
    {
        std::lock_guard<std::mutex> lock(s.m);
        s.errTty = ::isatty(STDERR_FILENO) == 1;
        if (s.terminalSink) return;
    }
    Log::SetConsoleEnabled(false);
    // Added without the console's lock: the log calls its sinks under its own
    // lock, and the sink takes the console's, so the two are always taken in
    // that order.
    int sink = Log::AddSink([](LogLevel level, const std::string& text) {
        ConsoleState& st = State();
        std::lock_guard<std::mutex> l(st.m);
        FileLineLocked(st, level, text);
        if (level < Threshold(st.verbosity)) return;
        WriteLineLocked(st, stderr, std::string("[") + LogLevelName(level) + "] " + text);
    });
    std::lock_guard<std::mutex> lock(s.m);
    s.terminalSink = sink;
    ApplyMinimumLevel(s);
}

void SetVerbosity(Verbosity v) {
    ConsoleState& s = State();
    std::lock_guard<std::mutex> lock(s.m);
    s.verbosity = v;
    ApplyMinimumLevel(s);
}

bool OpenLogFile(const std::string& path, std::string* error) {
    ConsoleState& s = State();
    std::lock_guard<std::mutex> lock(s.m);
    s.logFile.open(path, std::ios::app);
    if (!s.logFile.is_open()) {
        if (error) *error = "cannot write the log file '" + path + "': " + std::strerror(errno);
        return false;
    }
    ApplyMinimumLevel(s);
    return true;
}

void CloseLogFile() {
    ConsoleState& s = State();
    std::lock_guard<std::mutex> lock(s.m);
    if (s.logFile.is_open()) s.logFile.close();
    ApplyMinimumLevel(s);
}

int Failure(const std::string& text) {
    ConsoleState& s = State();
    std::lock_guard<std::mutex> lock(s.m);
    FileLineLocked(s, LogLevel::Error, "vorn-host: " + text);
    WriteLineLocked(s, stderr, "vorn-host: " + text);
    return kExitFailure;
}

void Warn(const std::string& text) {
    ConsoleState& s = State();
    std::lock_guard<std::mutex> lock(s.m);
    FileLineLocked(s, LogLevel::Warning, "vorn-host: warning: " + text);
    if (s.verbosity != Verbosity::Quiet) WriteLineLocked(s, stderr, "vorn-host: warning: " + text);
}

void Note(const std::string& text) {
    ConsoleState& s = State();
    std::lock_guard<std::mutex> lock(s.m);
    FileLineLocked(s, LogLevel::Info, "vorn-host: " + text);
    if (s.verbosity != Verbosity::Quiet) WriteLineLocked(s, stderr, "vorn-host: " + text);
}

void Say(const std::string& text) {
    ConsoleState& s = State();
    std::lock_guard<std::mutex> lock(s.m);
    FileLineLocked(s, LogLevel::Info, text);
    WriteLineLocked(s, stdout, text);
}

std::string FormatSeconds(double seconds) {
    double tenths = std::round(seconds * 10.0) / 10.0;
    return FormatDouble(tenths == 0.0 ? 0.0 : tenths) + " s";
}

// ---------------------------------------------------------------------------

ProgressBar::ProgressBar(std::string label) : label_(std::move(label)), lastLine_(SteadySeconds()) {}
ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Show(float fraction) {
    ConsoleState& s = State();
    std::lock_guard<std::mutex> lock(s.m);
    if (s.verbosity == Verbosity::Quiet) return;
    int pct = static_cast<int>(std::clamp(fraction, 0.0f, 1.0f) * 100);
    if (pct == last_) return;
    last_ = pct;
    if (!s.errTty) {
        // On a pipe: a line every few seconds, so a long run shows it is alive.
        double now = SteadySeconds();
        if (now - lastLine_ < 5.0) return;
        lastLine_ = now;
        std::fprintf(stderr, "%s: %d%%\n", label_.c_str(), pct);
        std::fflush(stderr);
        return;
    }
    int filled = pct * 30 / 100;
    std::string bar = label_ + " [" + std::string(static_cast<size_t>(filled), '#') +
                      std::string(static_cast<size_t>(30 - filled), '-') + "] ";
    char num[8];
    std::snprintf(num, sizeof num, "%3d%%", pct);
    s.bar = bar + num;
    active_ = true;
    std::fputs(("\r" + s.bar).c_str(), stderr);
    std::fflush(stderr);
}

void ProgressBar::Finish() {
    if (!active_) return;
    ConsoleState& s = State();
    std::lock_guard<std::mutex> lock(s.m);
    active_ = false;
    s.bar.clear();
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace vorn::host
