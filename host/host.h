#pragma once
// vorn-host: subcommands, common options and the engine set-up they share.
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/core/engine.h"

namespace vorn::host {

constexpr int kExitOk = 0, kExitFailure = 1, kExitUsage = 2;

// How much reaches the terminal: errors only, warnings and errors, or every
// line from info up. The log file (--log) always gets every line.
enum class Verbosity { Quiet, Normal, Verbose };

struct Options {
    std::string data, packaged, settingsFile, eventsFile, logFile, caFile, screenshot;
    std::vector<std::string> servers;
    ClockMode clock = ClockMode::Real;
    RuntimePlatform platform = RuntimePlatform::Desktop;
    std::string language = "English";
    bool offline = false, window = false, demo = false;
    Verbosity verbosity = Verbosity::Normal;
    double maxSeconds = 120;
    std::vector<std::string> positional;                     // what is left after the options
    std::vector<std::pair<std::string, std::string>> extra;  // command-specific "--name value" pairs
};

// One option of the command line, for the parser and the help text.
struct OptionEntry {
    const char* name;   // without "--"
    const char* value;  // the value's placeholder ("DIR"); null for a flag
    const char* help;
    char shortName = 0;  // "-v" for 'v'
};
// The options every command takes, in help order.
const std::vector<OptionEntry>& CommonOptions();

// Parses the common options; a flag in `valueFlags` (without "--") takes a
// value, one in `boolFlags` takes none. On a usage error prints the reason and
// the command's usage line to stderr and returns empty.
std::optional<Options> ParseOptions(int argc, char** argv, const std::vector<std::string>& valueFlags = {},
                                    const std::vector<std::string>& boolFlags = {});
const std::string* Extra(const Options& o, const std::string& name);

// Routes the engine log to the terminal (and a log file) by verbosity; set up by main.
void SetupTerminal();
void SetVerbosity(Verbosity v);
bool OpenLogFile(const std::string& path, std::string* error);
void CloseLogFile();

// "vorn-host CMD: reason" and the command's usage line on stderr; returns kExitUsage.
int UsageError(const std::string& reason);
// "vorn-host: text" on stderr (and in the log file); returns kExitFailure.
int Failure(const std::string& text);
// "vorn-host: warning: text" on stderr unless quiet (and in the log file).
void Warn(const std::string& text);
// "vorn-host: text" on stderr unless quiet: news about a long operation.
void Note(const std::string& text);
// A line of the program's own output on stdout (kept clear of the progress bar).
void Say(const std::string& text);
// "3 s", "120.5 s": seconds to one decimal, without a trailing ".0".
std::string FormatSeconds(double seconds);

// The engine the commands run on, with its facts, settings, sinks and stores.
struct Session {
    std::unique_ptr<Engine> engine;
    std::string tempData;  // a fresh data folder made for this run, if any
    ~Session();
};
// Checks the options' paths and files, then builds the engine. Returns
// kExitOk, or the exit status after printing why (kExitUsage for a path that
// does not exist, kExitFailure for a file that cannot be used).
int StartSession(Options& o, Session& s);
// Runs frames until `done` or `maxSeconds` of game time; meanwhile reports
// requests that stay unanswered. False when the time ran out.
bool RunUntil(Engine& e, const std::function<bool()>& done, double maxSeconds);

struct Command {
    std::string name;
    std::string usage;    // after "vorn-host ": the command's synopsis
    std::string summary;  // one line for the command list
    std::function<int(int argc, char** argv)> run;
    std::string help;  // the command's own options and what it prints, for --help

    Command(std::string name, std::string usage, std::string summary, std::function<int(int, char**)> run,
            std::string help = {})
        : name(std::move(name)),
          usage(std::move(usage)),
          summary(std::move(summary)),
          run(std::move(run)),
          help(std::move(help)) {}
    // The short form: "synopsis   summary" in one text, split at the first run of spaces.
    Command(std::string name, std::string usageAndSummary, std::function<int(int, char**)> run)
        : name(std::move(name)), run(std::move(run)) {
        size_t gap = usageAndSummary.find("  ");
        usage = usageAndSummary.substr(0, gap);
        if (gap != std::string::npos) {
            size_t text = usageAndSummary.find_first_not_of(' ', gap);
            if (text != std::string::npos) summary = usageAndSummary.substr(text);
        }
    }
};
struct Registrar {
    Registrar(Command c);
};
const std::vector<Command>& Commands();
// The command being run (set by main before it runs), for messages.
const Command* CurrentCommand();
void SetCurrentCommand(const Command* c);
// The help of the program (command == null) or of one command, on stdout.
void PrintHelp(const Command* command);
// The program's usage and command list, on the given stream.
void PrintUsage(std::FILE* out);

// A progress bar: redrawn in place when stderr is a terminal (log lines are
// printed above it), a line every few seconds on a pipe, nothing when quiet.
class ProgressBar {
public:
    explicit ProgressBar(std::string label);
    ~ProgressBar();
    void Show(float fraction);
    // Ends the bar's line (on a terminal) once it was drawn.
    void Finish();

private:
    std::string label_;
    int last_ = -1;
    double lastLine_ = -1;  // steady-clock seconds of the last pipe line
    bool active_ = false;
};

// Called with the name of every analytics event of the session (from
// whichever thread sends it), besides the --events file. Returns an id for removal.
int AddEventObserver(std::function<void(const std::string& name)> observer);
void RemoveEventObserver(int id);

// Watches the engine's network transfers so that long silences are reported
// ("waiting for URL"); installed by StartSession.
void InstallRequestWatch(Engine& e);
void ReportSilentRequests();

}  // namespace vorn::host
