#pragma once
// vorn-host: subcommands, common options and the engine set-up they share.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/core/engine.h"

namespace vorn::host {

constexpr int kExitOk = 0, kExitFailure = 1, kExitUsage = 2;

struct Options {
    std::string data, packaged, settingsFile, eventsFile, logFile, caFile, screenshot;
    std::vector<std::string> servers;
    ClockMode clock = ClockMode::Real;
    RuntimePlatform platform = RuntimePlatform::Desktop;
    std::string language = "English";
    bool offline = false, window = false, demo = false;
    double maxSeconds = 120;
    std::vector<std::string> positional;  // what is left after the options
    std::vector<std::pair<std::string, std::string>> extra;  // command-specific "--name value" pairs
};

// Parses the common options; a flag in `valueFlags` (without "--") takes a
// value, one in `boolFlags` takes none. Prints the problem and returns empty on a usage error.
std::optional<Options> ParseOptions(int argc, char** argv, const std::vector<std::string>& valueFlags = {},
                                    const std::vector<std::string>& boolFlags = {});
const std::string* Extra(const Options& o, const std::string& name);

// The engine the commands run on, with its facts, settings, sinks and stores.
struct Session {
    std::unique_ptr<Engine> engine;
    std::string tempData;  // a fresh data folder made for this run, if any
    ~Session();
};
// False (with a message) when the folders cannot be made.
bool StartSession(Options& o, Session& s);

struct Command {
    const char* name;
    const char* usage;
    std::function<int(int argc, char** argv)> run;
};
struct Registrar {
    Registrar(Command c);
};
const std::vector<Command>& Commands();

// A text progress bar on a terminal (nothing when stdout is not one).
class ProgressBar {
public:
    explicit ProgressBar(std::string label);
    ~ProgressBar();
    void Show(float fraction);
    void Finish();

private:
    std::string label_;
    bool tty_;
    int last_ = -1;
    bool shown_ = false;
};

}  // namespace vorn::host
