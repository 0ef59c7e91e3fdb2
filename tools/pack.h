#pragma once
// vorn-pack: subcommands register themselves, one file each.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vorn::pack {

constexpr int kExitOk = 0, kExitFailure = 1, kExitUsage = 2;

struct Command {
    std::string name;
    std::string usage;    // after "vorn-pack ": the command's synopsis
    std::string summary;  // one line for the command list
    std::function<int(int argc, char** argv)> run;
    std::string help;  // what it does and its options, for --help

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
// The command being run (set by main), for messages.
const Command* CurrentCommand();

// The arguments of a command: positional words and "--name value" options.
struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    bool Has(const std::string& name) const { return values.count(name) != 0; }
    std::string Get(const std::string& name, const std::string& def = {}) const {
        auto it = values.find(name);
        return it == values.end() ? def : it->second;
    }
};
// Options in `valueOptions` take a value ("--out FILE" or "--out=FILE"), those
// in `flags` none. False after printing the usage error.
bool ParseArgs(int argc, char** argv, const std::vector<std::string>& valueOptions,
               const std::vector<std::string>& flags, Args& out);

// "vorn-pack CMD: reason" and the command's usage line on stderr; returns kExitUsage.
int UsageError(const std::string& reason);
// "vorn-pack CMD: text" on stderr; returns kExitFailure.
int Fail(const std::string& text);

// A progress bar on stderr: redrawn in place on a terminal, a line every few
// seconds on a pipe.
void ShowProgress(const std::string& label, float fraction);
void EndProgress();

}  // namespace vorn::pack
