/*
 * Sends log lines at or above a minimum level to stderr and to registered sinks, through one
 * process-wide state made at first use. The level and the console switch are atomics read without
 * the lock, while the mutex guards the sink table and its id counter. LogCapture builds on this:
 * it registers a sink that stores lines under a mutex of its own, and its queries search those
 * lines.
 */
#include "vorn/core/log.h"

#include <atomic>
#include <cstdio>
#include <map>

namespace vorn {
namespace {

struct LogState {
    std::mutex mutex;
    std::map<int, LogSink> sinks;
    int nextId = 1;
    std::atomic<int> minLevel{static_cast<int>(LogLevel::Info)};
    std::atomic<bool> console{true};
};

LogState& State() {
    static LogState* state = new LogState();  // never destroyed: logging works during static teardown
    return *state;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}

void Log::Write(LogLevel level, std::string_view text) {
    LogState& s = State();
    if (static_cast<int>(level) < s.minLevel.load(std::memory_order_relaxed)) return;
    std::string line(text);
    if (s.console.load(std::memory_order_relaxed)) {
        std::fprintf(stderr, "[%s] %s\n", LogLevelName(level), line.c_str());
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    // Sinks run on the writing thread with the mutex held, so a sink must not log, add or remove
    // sinks itself: the mutex is not recursive.
    for (auto& [id, sink] : s.sinks) sink(level, line);
}

int Log::AddSink(LogSink sink) {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Ids count up from 1 and are not reused; as the map is ordered by id, sinks are called in the
    // order they were added.
    int id = s.nextId++;
    s.sinks.emplace(id, std::move(sink));
    return id;
}

// Takes the mutex that Write holds during its calls, so once this returns the sink is neither
// running nor called again. An unknown id does nothing.
void Log::RemoveSink(int id) {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sinks.erase(id);
}

void Log::SetMinimumLevel(LogLevel level) { State().minLevel = static_cast<int>(level); }
LogLevel Log::MinimumLevel() { return static_cast<LogLevel>(State().minLevel.load()); }
void Log::SetConsoleEnabled(bool enabled) { State().console = enabled; }

LogCapture::LogCapture() {
    // The sink keeps `this`, so the capture must stay at its address until the destructor removes
    // it.
    sinkId_ = Log::AddSink([this](LogLevel level, const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back({level, text});
    });
}

// Runs before the members are destroyed, so a sink call still in progress finds the mutex and the
// lines intact.
LogCapture::~LogCapture() { Log::RemoveSink(sinkId_); }

std::vector<LogCapture::Line> LogCapture::Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<std::string> LogCapture::Texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    out.reserve(lines_.size());
    for (auto& l : lines_) out.push_back(l.text);
    return out;
}

bool LogCapture::Contains(std::string_view fragment) const { return IndexOf(fragment) >= 0; }

// Counts matching lines, not matches: a line holding the fragment twice adds one.
int LogCapture::Count(std::string_view fragment) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (auto& l : lines_)
        if (l.text.find(fragment) != std::string::npos) ++n;
    return n;
}

// Position of the first matching line since the last Clear, or -1. Contains relies on this and
// takes no lock itself, as a second lock here would deadlock.
int LogCapture::IndexOf(std::string_view fragment) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].text.find(fragment) != std::string::npos) return static_cast<int>(i);
    return -1;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

}  // namespace vorn
