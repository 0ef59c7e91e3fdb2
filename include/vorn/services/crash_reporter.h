#pragma once
// The crash reporter: catches fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT) and uncaught exceptions, writes a report into the data folder
// ("crash_reports/crash-<ms>-<pid>.txt": signal or exception, symbolised
// backtrace, the app's and the shell's versions, the last log lines) and, on a later start,
// hands the pending reports over to be sent.
//
// The handlers are process-wide; installing again only updates the folder and
// the version. The process still dies with the signal after the report.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/core/export.h"

namespace vorn {

class Engine;

struct VORN_API CrashReport {
    std::string path;
    std::string cause;         // "signal 11 (SIGSEGV)" or "exception: …"
    std::string version;       // the app's version at the crash
    std::string shellVersion;  // the shell library's
    std::string text;          // the whole report
};

class VORN_API CrashReporter {
public:
    virtual ~CrashReporter() = default;
    virtual void Install(const std::string& dataFolder, const std::string& version) = 0;
    // Uncaught exceptions reported as fatal (they are reported either way; this
    // marks the report).
    virtual void SetReportUncaughtExceptionsAsFatal(bool fatal) = 0;
    virtual std::vector<CrashReport> PendingReports() const = 0;
    // Removes a report once it has been handed over.
    virtual bool Remove(const CrashReport& report) = 0;
};

VORN_API std::shared_ptr<CrashReporter> CurrentCrashReporter(Engine& engine);
VORN_API void SetCrashReporter(Engine& engine, std::shared_ptr<CrashReporter> reporter);

class VORN_API SignalCrashReporter : public CrashReporter {
public:
    void Install(const std::string& dataFolder, const std::string& version) override;
    void SetReportUncaughtExceptionsAsFatal(bool fatal) override;
    std::vector<CrashReport> PendingReports() const override;
    bool Remove(const CrashReport& report) override;
    // Reads one report file; false when it is not one.
    static bool ReadReport(const std::string& path, CrashReport& out);

private:
    std::string folder_;
};

}  // namespace vorn
