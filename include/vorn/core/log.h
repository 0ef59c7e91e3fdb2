#pragma once
// Engine log: levels, sinks and a capture helper for tests.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/core/export.h"

namespace vorn {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

VORN_API const char* LogLevelName(LogLevel level);

using LogSink = std::function<void(LogLevel, const std::string&)>;

class VORN_API Log {
public:
    static void Debug(std::string_view text) { Write(LogLevel::Debug, text); }
    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    static void Write(LogLevel level, std::string_view text);

    // Sinks receive every line at or above the minimum level. Thread-safe.
    static int AddSink(LogSink sink);
    static void RemoveSink(int id);
    static void SetMinimumLevel(LogLevel level);
    static LogLevel MinimumLevel();
    // The default sink prints to stderr; hosts and tests may turn it off.
    static void SetConsoleEnabled(bool enabled);
};

// Keeps every line written while it lives (tests read them back).
class VORN_API LogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> Lines() const;
    std::vector<std::string> Texts() const;
    bool Contains(std::string_view fragment) const;
    // Number of lines that contain the fragment.
    int Count(std::string_view fragment) const;
    // Index of the first line containing the fragment, or -1.
    int IndexOf(std::string_view fragment) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    int sinkId_ = 0;
};

}  // namespace vorn
