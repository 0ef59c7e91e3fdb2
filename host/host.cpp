/*
 * Turns the command line into a configured engine session and carries the tables around it.
 * Commands enter one process-wide table through Registrar objects; the common options sit in a
 * second table that drives both the help text and ParseOptions, so the two stay in step. A run
 * goes from ParseOptions to an Options value, then to StartSession, which checks paths, reads the
 * JSON files, prepares the data folder and fills a Session that owns the engine. Destroying the
 * Session saves the preferences and removes a temporary data folder. Event observers live in a
 * separate process-wide list, behind its own mutex, and outlast a single session.
 */
#include "host/host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/core/format.h"
#include "platform/io/backends.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"
#include "vorn/io/json.h"
#include "vorn/services/analytics_service.h"
#include "vorn/services/event_sink.h"

#ifndef VORN_DEMO_PACKAGED_DIR
// A build that defines this macro supplies the folder StartSession uses for --demo when --packaged
// is absent; this fallback keeps the name defined otherwise.
#define VORN_DEMO_PACKAGED_DIR ""
#endif

namespace vorn::host {

namespace sfs = std::filesystem;

namespace {
// The vector is a function-local static, built on the first call, so a Registrar constructed
// during static initialization in another source finds it ready whatever the initialization order.
std::vector<Command>& Table() {
    static std::vector<Command> table;
    return table;
}
// Not owned. If it points into Table(), a later registration may reallocate the vector and leave
// it dangling, so registration must be over before it is set.
const Command* g_current = nullptr;

// A common option: its help entry and what its value does to the options
// (returns the reason when the value is refused).
struct CommonOption {
    OptionEntry entry;
    // An empty result means the value was accepted. For an entry without a value the string passed
    // in is empty.
    std::function<std::optional<std::string>(Options&, const std::string&)> apply;
};

using Refusal = std::optional<std::string>;

// The order here is the order of the help listing. An entry whose value name is null is a plain
// flag: ParseOptions uses that pointer to decide whether to take an argument. The lambdas check
// syntax at most; whether a path exists is left to CheckPaths, after the whole line is parsed.
const std::vector<CommonOption>& CommonTable() {
    static const std::vector<CommonOption> table = {
        {{"data", "DIR", "persistent data folder (a fresh temporary one, removed at exit, when absent)"},
         [](Options& o, const std::string& v) -> Refusal {
             o.data = v;
             return {};
         }},
        {{"packaged", "DIR", "the packaged folder (config.json, shell_settings.json, mainapp.zip, ...)"},
         [](Options& o, const std::string& v) -> Refusal {
             o.packaged = v;
             return {};
         }},
        {{"demo", nullptr, "use the demo packaged folder of this build"},
         [](Options& o, const std::string&) -> Refusal {
             o.demo = true;
             return {};
         }},
        {{"settings", "FILE", "settings merged over the packaged folder's shell_settings.json"},
         [](Options& o, const std::string& v) -> Refusal {
             o.settingsFile = v;
             return {};
         }},
        {{"clock", "real|virtual", "game clock (default real)"},
         [](Options& o, const std::string& v) -> Refusal {
             if (v == "real")
                 o.clock = ClockMode::Real;
             else if (v == "virtual")
                 o.clock = ClockMode::Virtual;
             else
                 return "--clock takes real or virtual, not '" + v + "'";
             return {};
         }},
        {{"platform", "android|ios|desktop", "the platform the shell believes it runs on (default desktop)"},
         [](Options& o, const std::string& v) -> Refusal {
             if (!ParseRuntimePlatform(v, o.platform))
                 return "--platform takes android, ios or desktop, not '" + v + "'";
             return {};
         }},
        {{"language", "NAME", "the system language (default English)"},
         [](Options& o, const std::string& v) -> Refusal {
             o.language = v;
             return {};
         }},
        {{"offline", nullptr, "no network reachability"},
         [](Options& o, const std::string&) -> Refusal {
             o.offline = true;
             return {};
         }},
        {{"ca-file", "PEM", "CA certificates to trust for https (setting \"ca_file\")"},
         [](Options& o, const std::string& v) -> Refusal {
             o.caFile = v;
             return {};
         }},
        {{"server", "URL", "a content server (repeatable; setting \"servers\")"},
         [](Options& o, const std::string& v) -> Refusal {
             // Appends where most other entries overwrite, so repeated --server options keep their
             // command-line order.
             o.servers.push_back(v);
             return {};
         }},
        {{"events", "FILE", "analytics events, one JSON object a line"},
         [](Options& o, const std::string& v) -> Refusal {
             o.eventsFile = v;
             return {};
         }},
        {{"log", "FILE", "every log line, appended"},
         [](Options& o, const std::string& v) -> Refusal {
             o.logFile = v;
             return {};
         }},
        {{"max-seconds", "N", "game seconds before the command gives up (default 120)"},
         [](Options& o, const std::string& v) -> Refusal {
             // Written as a negated comparison so that NaN, for which every comparison is false,
             // would be refused together with zero and negative numbers.
             if (!ParseDouble(v, o.maxSeconds) || !(o.maxSeconds > 0))
                 return "--max-seconds takes a positive number, not '" + v + "'";
             return {};
         }},
        {{"window", nullptr, "run in a window; a size WIDTHxHEIGHT may follow (default 540x960)"},
         [](Options& o, const std::string&) -> Refusal {
             o.window = true;
             return {};
         }},
        {{"screenshot", "FILE", "save the last frame as a PNG file"},
         [](Options& o, const std::string& v) -> Refusal {
             o.screenshot = v;
             return {};
         }},
        {{"render", "none|auto|always", "draw never, only for a screenshot or a window (default), or every frame"},
         [](Options& o, const std::string& v) -> Refusal {
             if (v != "none" && v != "auto" && v != "always")
                 return "--render takes none, auto or always, not '" + v + "'";
             // Kept as text in extra, not in a field of its own; read it back with Extra(o,
             // "render").
             o.extra.emplace_back("render", v);
             return {};
         }},
        {{"host", "NAME=VALUE", "an answer of the desktop host activity (repeatable)"},
         [](Options& o, const std::string& v) -> Refusal {
             // The name must not be empty but the value may be: "a=" passes and "=x" is refused.
             // StartSession splits at the first '=' again and relies on this check having found
             // one.
             size_t eq = v.find('=');
             if (eq == std::string::npos || eq == 0) return "--host takes NAME=VALUE, not '" + v + "'";
             o.extra.emplace_back("host", v);
             return {};
         }},
        {{"verbose", nullptr, "show info log lines on the terminal too", 'v'},
         [](Options& o, const std::string&) -> Refusal {
             o.verbosity = Verbosity::Verbose;
             return {};
         }},
        {{"quiet", nullptr, "show errors only", 'q'},
         [](Options& o, const std::string&) -> Refusal {
             o.verbosity = Verbosity::Quiet;
             return {};
         }},
        {{"help", nullptr, "show this help", 'h'}, [](Options&, const std::string&) -> Refusal { return {}; }},
    };
    return table;
}

bool In(const std::vector<std::string>& v, const std::string& name) {
    for (auto& s : v)
        if (s == name) return true;
    return false;
}

std::string CommandName() { return g_current ? std::string("vorn-host ") + g_current->name : std::string("vorn-host"); }

// The four spaces before a long-only option take the place of "-v, ", so the long names line up. A
// left part over 30 characters gets a line of its own: "    --platform android|ios|desktop" is 34
// long, so its help moves to the next line.
void PrintOption(std::FILE* out, const OptionEntry& o) {
    std::string left = o.shortName ? std::string("-") + o.shortName + ", --" + o.name : std::string("    --") + o.name;
    if (o.value) left += std::string(" ") + o.value;
    if (left.size() <= 30)
        std::fprintf(out, "  %-30s %s\n", left.c_str(), o.help);
    else
        std::fprintf(out, "  %s\n  %-30s %s\n", left.c_str(), "", o.help);
}

// A usage error for a path option: "--packaged '/x': no such folder".
int MissingPath(const char* option, const std::string& path, const std::string& what) {
    return UsageError(std::string("--") + option + " '" + path + "': " + what);
}

// Reads a JSON object file; on failure `why` names the file and the parser's
// line and column.
std::optional<nlohmann::json> ReadJsonObject(const std::string& path, std::string& why) {
    // An empty result means that why has been set; on success why is left as it was, so callers
    // must test the result and not the string.
    std::string err;
    auto text = fs::ReadText(path, &err);
    if (!text) {
        why = err;
        return std::nullopt;
    }
    if (!JsonDepthWithin(*text)) {  // refused before a document is built
        why = path + ": nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return std::nullopt;
    }
    try {
        nlohmann::json j = nlohmann::json::parse(*text);
        if (!j.is_object()) {
            why = path + ": not a JSON object";
            return std::nullopt;
        }
        return j;
    } catch (const nlohmann::json::parse_error& e) {
        std::string what = e.what();
        size_t close = what.find("] ");
        why = path + ": " + (close == std::string::npos ? what : what.substr(close + 2));
        return std::nullopt;
    }
}

// Ids count up from 1 and are not reused, so 0 can stand for "no observer" in a caller. The map is
// ordered by id, which makes observers run in the order they were added.
struct ObserverList {
    std::mutex m;
    std::map<int, std::function<void(const std::string&)>> list;
    int next = 1;
};
ObserverList& Observers() {
    static ObserverList* o = new ObserverList();  // events may arrive during static teardown
    return *o;
}

// The session's event sink: the --events file (when given) and the observers.
class HostEventSink : public EventSink {
public:
    // A null file is allowed: events then go to the observers alone.
    explicit HostEventSink(std::shared_ptr<JsonLinesFileSink> file) : file_(std::move(file)) {}
    void Write(const std::string& name, const StringMap& params) override {
        if (file_) file_->Write(name, params);
        ObserverList& o = Observers();
        // The lock is held while the observers run. An observer must therefore not add or remove
        // observers, nor write an event through this sink, on the same thread: the mutex is not
        // recursive.
        std::lock_guard<std::mutex> lock(o.m);
        for (auto& [id, f] : o.list) f(name);
    }

private:
    std::shared_ptr<JsonLinesFileSink> file_;
};

// Uses the error_code overload, so a missing path or one that cannot be examined yields false
// instead of an exception.
bool IsDirectory(const std::string& p) {
    std::error_code ec;
    return sfs::is_directory(p, ec);
}

}  // namespace

Registrar::Registrar(Command c) { Table().push_back(std::move(c)); }
const std::vector<Command>& Commands() { return Table(); }
const Command* CurrentCommand() { return g_current; }
void SetCurrentCommand(const Command* c) { g_current = c; }

// Copies the help entries out of CommonTable once, in the same order, so callers can list the
// options without seeing the apply functions.
const std::vector<OptionEntry>& CommonOptions() {
    static const std::vector<OptionEntry> entries = [] {
        std::vector<OptionEntry> out;
        for (auto& c : CommonTable()) out.push_back(c.entry);
        return out;
    }();
    return entries;
}

// Returns the first match: after "--render none --render always" it yields "none". For repeatable
// options walk o.extra itself. The pointer goes into o.extra and is invalid once that vector grows
// or o is destroyed.
const std::string* Extra(const Options& o, const std::string& name) {
    for (auto& [k, v] : o.extra)
        if (k == name) return &v;
    return nullptr;
}

// Returns the exit status so that a caller can write "return UsageError(...)". It prints straight
// to stderr, so --quiet does not hide it and the log file does not receive it.
int UsageError(const std::string& reason) {
    std::fprintf(stderr, "%s: %s\n", CommandName().c_str(), reason.c_str());
    if (g_current) std::fprintf(stderr, "usage: vorn-host %s\n", g_current->usage.c_str());
    std::fprintf(stderr, "See '%s --help'.\n", CommandName().c_str());
    return kExitUsage;
}

// "  synopsis   summary", the summary on a line of its own after a long synopsis.
void PrintCommandLine(std::FILE* out, const Command& c) {
    if (c.usage.size() <= 40)
        std::fprintf(out, "  %-40s %s\n", c.usage.c_str(), c.summary.c_str());
    else
        std::fprintf(out, "  %s\n  %-40s %s\n", c.usage.c_str(), "", c.summary.c_str());
}

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: vorn-host COMMAND [ARGS] [options]\n\ncommands:\n");
    for (auto& c : Commands()) PrintCommandLine(out, c);
    std::fprintf(out, "\nSee 'vorn-host --help' for the common options, 'vorn-host COMMAND --help' for one command.\n");
}

// A null c prints the general help with the command list; otherwise the help of that one command.
// Both end with the common options.
void PrintHelp(const Command* c) {
    if (!c) {
        std::printf(
            "vorn-host runs the shell on a desktop or server: the launch, updates, sub-apps and\n"
            "the engine's services, for game teams and CI.\n\n");
        std::printf("usage: vorn-host COMMAND [ARGS] [options]\n\ncommands:\n");
        for (auto& cmd : Commands()) PrintCommandLine(stdout, cmd);
    } else {
        std::printf("usage: vorn-host %s\n\n%s\n", c->usage.c_str(), c->summary.c_str());
        // Printed as it stands, with no newline added: the help text has to bring its own final
        // newline for a blank line to precede "common options:".
        if (!c->help.empty()) std::printf("\n%s", c->help.c_str());
    }
    std::printf("\ncommon options:\n");
    for (auto& o : CommonOptions()) PrintOption(stdout, o);
    std::printf("\nExit status: 0 success, 1 the operation failed (the reason is printed), 2 usage error.\n");
    if (!c) std::printf("'vorn-host COMMAND --help' shows the arguments and options of one command.\n");
}

// Parsing starts at argv[0], so the caller passes the arguments that follow the program and
// command names. The command's own flags land in o.extra under their names. An empty result means
// the usage error has already been printed.
std::optional<Options> ParseOptions(int argc, char** argv, const std::vector<std::string>& valueFlags,
                                    const std::vector<std::string>& boolFlags) {
    Options o;
    auto refuse = [](const std::string& msg) -> std::optional<Options> {
        UsageError(msg);
        return std::nullopt;
    };
    bool optionsEnd = false;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        // Lets negative numbers through as positional arguments: "-5" and "-.5" are numeric, "-v"
        // is not. A lone "-" is also positional, through the size test below.
        bool numeric = a.size() > 1 && a[0] == '-' && (std::isdigit(static_cast<unsigned char>(a[1])) || a[1] == '.');
        if (optionsEnd || a.size() < 2 || a[0] != '-' || numeric) {
            o.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnd = true;
            continue;
        }
        std::string name, inlineValue;
        bool hasInline = false;
        if (a[1] != '-') {
            // short options: -v, -q, -h
            const CommonOption* found = nullptr;
            // Short options are matched as exactly two characters, so they cannot be bundled:
            // "-vq" is unknown.
            for (auto& c : CommonTable())
                if (a.size() == 2 && c.entry.shortName == a[1]) found = &c;
            if (!found) return refuse("unknown option '" + a + "'");
            // The result is dropped because the entries that have a short name do not refuse and
            // take no value. A short option that does either needs handling here.
            found->apply(o, "");
            continue;
        }
        name = a.substr(2);
        // Split at the first '=', so "--host=a=b" gives the name "host" and the value "a=b".
        if (size_t eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasInline = true;
        }
        // Takes the text after '=' if there was one, otherwise the next argument, whatever it
        // begins with, advancing the loop's own index so that it is not parsed again. False means
        // the arguments ran out.
        auto value = [&](std::string& out) -> bool {
            if (hasInline) {
                out = inlineValue;
                return true;
            }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        // The command's flags are looked up before the common table, so a command flag with the
        // same name as a common option takes its place for that command.
        if (In(boolFlags, name)) {
            if (hasInline) return refuse("option '--" + name + "' takes no value");
            o.extra.emplace_back(name, "1");
            continue;
        }
        if (In(valueFlags, name)) {
            std::string v;
            if (!value(v)) return refuse("option '--" + name + "' needs a value");
            o.extra.emplace_back(name, v);
            continue;
        }
        const CommonOption* found = nullptr;
        for (auto& c : CommonTable())
            if (name == c.entry.name) found = &c;
        if (!found) return refuse("unknown option '--" + name + "'");
        if (name == "window") {  // --window [WIDTHxHEIGHT]: the size is optional
            o.window = true;
            std::string size = hasInline ? inlineValue : std::string();
            // The next argument is taken as the size if it begins with a digit: "--window 800x600"
            // consumes it, "--window level" leaves "level" as a positional. A positional that
            // starts with a digit must therefore not directly follow a bare --window. The size
            // text itself is not checked here.
            if (!hasInline && i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') size = argv[++i];
            if (!size.empty()) o.extra.emplace_back("window-size", size);
            continue;
        }
        std::string v;
        if (found->entry.value) {
            if (!value(v)) return refuse("option '--" + name + "' needs a value (" + found->entry.value + ")");
        } else if (hasInline) {
            return refuse("option '--" + name + "' takes no value");
        }
        if (auto why = found->apply(o, v)) return refuse(*why);
    }
    return o;
}

// The order matters: preferences are saved while the engine still exists, the engine goes before
// the data folder it was given is deleted, and the log file closes last so that lines written
// during shutdown still reach it. The engine is null when StartSession stopped early.
Session::~Session() {
    if (engine) {
        engine->preferences().Save();
        engine.reset();
    }
    // tempData is set just for a folder StartSession made itself, so a folder named with --data is
    // left in place. A removal error is ignored.
    if (!tempData.empty()) {
        std::error_code ec;
        sfs::remove_all(tempData, ec);
    }
    CloseLogFile();
}

// Every path the options name is checked before any work starts: kExitOk, or
// the usage error's status after naming the path.
int CheckPaths(const Options& o) {
    if (!o.packaged.empty() && !IsDirectory(o.packaged))
        return MissingPath("packaged", o.packaged,
                           o.demo ? "no such folder (build the demo: ./dev demo)" : "no such folder");
    if (!o.settingsFile.empty() && !fs::Exists(o.settingsFile))
        return MissingPath("settings", o.settingsFile, "no such file");
    if (!o.caFile.empty()) {
        if (!fs::Exists(o.caFile)) return MissingPath("ca-file", o.caFile, "no such file");
        // Existence was tested first, so errno here explains why an existing file cannot be read.
        if (::access(o.caFile.c_str(), R_OK) != 0) return MissingPath("ca-file", o.caFile, std::strerror(errno));
    }
    if (!o.data.empty()) {
        sfs::path abs = sfs::absolute(o.data).lexically_normal();
        // A trailing slash leaves an empty file name, and the parent of "/w/out/" would be
        // "/w/out" itself, which may not exist yet. Dropping the slash first makes the parent
        // "/w".
        if (abs.filename().empty()) abs = abs.parent_path();  // "dir/"
        sfs::path parent = abs.parent_path();
        if (fs::Exists(o.data) && !IsDirectory(o.data)) return MissingPath("data", o.data, "not a folder");
        // A missing data folder is accepted as long as its parent exists, because StartSession
        // creates a single level with mkdir.
        if (!fs::Exists(o.data) && !IsDirectory(parent.string()))
            return MissingPath("data", o.data, "the parent folder '" + parent.string() + "' does not exist");
    }
    const std::vector<std::pair<const char*, const std::string*>> outputs = {{"events", &o.eventsFile},
                                                                             {"log", &o.logFile}};
    for (auto [option, path] : outputs) {
        if (path->empty()) continue;
        // Made absolute first, so a bare file name such as "run.log" has the current folder as its
        // parent and not an empty path.
        sfs::path parent = sfs::absolute(*path).lexically_normal().parent_path();
        if (!IsDirectory(parent.string()))
            return MissingPath(option, *path, "the folder '" + parent.string() + "' does not exist");
    }
    return kExitOk;
}

// Changes o as well as s: the demo folder and the temporary data folder are written back into it.
// Returns kExitOk, a usage status for a bad path, or a failure status. After a failure s may be
// partly filled, and its destructor handles that.
int StartSession(Options& o, Session& s) {
    // Comes first so that the warnings below already obey --quiet.
    SetVerbosity(o.verbosity);
    // An explicit --packaged wins over --demo. Filled in before CheckPaths so that the demo folder
    // is checked like a given one.
    if (o.demo && o.packaged.empty()) o.packaged = VORN_DEMO_PACKAGED_DIR;

    if (int rc = CheckPaths(o)) return rc;

    // The files read before the engine starts: their faults are named with the parser's position.
    std::string why;
    std::optional<nlohmann::json> packagedSettings, overrides;
    std::string packagedDir =
        o.packaged.empty() ? std::string() : sfs::absolute(o.packaged).lexically_normal().string();
    if (!packagedDir.empty()) {
        std::string config = packagedDir + "/config.json";
        // The parsed document is discarded; it is read to report a fault early. A missing or
        // broken config.json is a warning, while a broken shell_settings.json below ends the
        // start.
        if (!fs::Exists(config)) {
            Warn("'" + packagedDir + "' has no config.json: the built-in configuration is used");
        } else if (!ReadJsonObject(config, why)) {
            Warn(why + " (the built-in configuration is used)");
        }
        std::string settings = packagedDir + "/shell_settings.json";
        if (fs::Exists(settings) && !(packagedSettings = ReadJsonObject(settings, why))) return Failure(why);
    }
    if (!o.settingsFile.empty() && !(overrides = ReadJsonObject(o.settingsFile, why))) return Failure(why);
    if (!o.logFile.empty() && !OpenLogFile(o.logFile, &why)) return Failure(why);

    if (o.data.empty()) {
        // mkdtemp replaces the X's in place, so it needs a writable string, and it creates the
        // folder; tmpl then holds the real name.
        std::string tmpl = (sfs::temp_directory_path() / "vorn-data-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) return Failure(std::string("cannot make a data folder: ") + std::strerror(errno));
        o.data = s.tempData = tmpl;
    }
    std::string data = sfs::absolute(o.data).lexically_normal().string();
    if (!IsDirectory(data) && ::mkdir(data.c_str(), 0755) != 0)  // the parent exists (checked above)
        return Failure("cannot make the data folder '" + data + "': " + std::strerror(errno));
    // Lies inside the data folder, so it disappears with a temporary one.
    std::string cache = data + "/.cache";
    fs::CreateDirectories(cache);

    EngineOptions eo;
    eo.clock = o.clock;
    s.engine = std::make_unique<Engine>(eo);
    Engine& e = *s.engine;
    AppInfo& app = e.app();
    app.platform = o.platform;
    app.systemLanguage = o.language;
    app.persistentDataPath = data;
    app.temporaryCachePath = cache;
    app.streamingAssetsPath = packagedDir;
    if (o.offline) app.internetReachability = NetworkReachability::NotReachable;
    // Later steps override earlier ones: the packaged settings, then the --settings file, then
    // --ca-file and --server, and --host answers last.
    if (packagedSettings) e.settings().LoadText(packagedSettings->dump());
    if (overrides) e.settings().LoadText(overrides->dump());
    // Stored as an absolute path so that it does not depend on the working directory at the time
    // it is used.
    if (!o.caFile.empty()) e.settings().Set("ca_file", sfs::absolute(o.caFile).lexically_normal().string());
    if (!o.servers.empty()) e.settings().Set("servers", o.servers);
    e.preferences().Open(data + "/prefs.json");
    InstallDefaultBackends(e);
    InstallRequestWatch(e);
    if (!o.eventsFile.empty()) {
        auto file = std::make_shared<JsonLinesFileSink>(o.eventsFile);
        if (!file->ok()) return Failure("cannot write the events file '" + o.eventsFile + "': " + std::strerror(errno));
        // The engine and the analytics service share this one sink, so what either writes to it
        // goes to the same file and the same observers.
        auto sink = std::make_shared<HostEventSink>(file);
        e.SetEventSink(sink);
        SetAnalyticsService(e, std::make_shared<JsonLinesAnalyticsService>(sink));
    } else {
        e.SetEventSink(std::make_shared<HostEventSink>(nullptr));
    }
    // Answers of the desktop host activity: --host NAME=VALUE sets the setting
    // "host.NAME" (VALUE read as JSON when it is JSON, else as text).
    for (auto& [name, value] : o.extra) {
        // extra also carries command flags and --render, which are not settings.
        if (name != "host") continue;
        size_t eq = value.find('=');
        // With exceptions off, invalid JSON yields a discarded value, and the text is used
        // instead. "a=5" sets host.a to the number 5, "a=hello" to the text "hello", and "a=" to
        // empty text.
        nlohmann::json v = nlohmann::json::parse(value.substr(eq + 1), nullptr, false);
        if (v.is_discarded()) v = value.substr(eq + 1);
        e.settings().Set("host." + value.substr(0, eq), v);
    }
    return kExitOk;
}

// Returns the id to hand to RemoveEventObserver; the first one is 1. The observer runs on
// whichever thread writes the event.
int AddEventObserver(std::function<void(const std::string& name)> observer) {
    ObserverList& o = Observers();
    std::lock_guard<std::mutex> lock(o.m);
    o.list.emplace(o.next, std::move(observer));
    return o.next++;
}

// An unknown id is ignored. Observers run under the same lock, so once this returns the removed
// one is not running and what it refers to may be destroyed. Calling it from inside an observer
// would deadlock.
void RemoveEventObserver(int id) {
    ObserverList& o = Observers();
    std::lock_guard<std::mutex> lock(o.m);
    o.list.erase(id);
}

bool RunUntil(Engine& e, const std::function<bool()>& done, double maxSeconds) {
    return e.RunUntil(
        [&] {
            // Runs before the condition on each evaluation, including the one that ends the wait.
            ReportSilentRequests();
            return done();
        },
        maxSeconds);
}

}  // namespace vorn::host
