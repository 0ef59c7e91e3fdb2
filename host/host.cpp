#include "host/host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "platform/io/backends.h"
#include "vorn/services/analytics_service.h"

#ifndef VORN_DEMO_PACKAGED_DIR
#define VORN_DEMO_PACKAGED_DIR ""
#endif

namespace vorn::host {

namespace {
std::vector<Command>& Table() {
    static std::vector<Command> table;
    return table;
}

int g_logSink = 0;
std::shared_ptr<std::ofstream> g_logFile;
}  // namespace

Registrar::Registrar(Command c) { Table().push_back(std::move(c)); }
const std::vector<Command>& Commands() { return Table(); }

const std::string* Extra(const Options& o, const std::string& name) {
    for (auto& [k, v] : o.extra)
        if (k == name) return &v;
    return nullptr;
}

std::optional<Options> ParseOptions(int argc, char** argv, const std::vector<std::string>& valueFlags,
                                    const std::vector<std::string>& boolFlags) {
    Options o;
    auto usage = [](const std::string& msg) -> std::optional<Options> {
        std::fprintf(stderr, "vorn-host: %s\n", msg.c_str());
        return std::nullopt;
    };
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--", 0) != 0 || a == "--") {
            o.positional.push_back(a);
            continue;
        }
        std::string name = a.substr(2);
        auto isIn = [&](const std::vector<std::string>& v) {
            for (auto& s : v)
                if (s == name) return true;
            return false;
        };
        if (name == "offline") { o.offline = true; continue; }
        if (name == "window") {
            o.window = true;
            // An optional size follows: WIDTHxHEIGHT.
            if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') o.extra.emplace_back("window-size", argv[++i]);
            continue;
        }
        if (name == "demo") { o.demo = true; continue; }
        if (isIn(boolFlags)) { o.extra.emplace_back(name, "1"); continue; }
        static const std::vector<std::string> common = {"data", "packaged", "settings", "clock", "platform",
                                                        "language", "ca-file", "server", "events", "log",
                                                        "max-seconds", "screenshot", "host", "render"};
        bool known = isIn(valueFlags);
        for (auto& c : common) known = known || c == name;
        if (!known) return usage("unknown option '" + a + "'");
        if (i + 1 >= argc) return usage("option '" + a + "' needs a value");
        std::string v = argv[++i];
        if (name == "data") o.data = v;
        else if (name == "packaged") o.packaged = v;
        else if (name == "settings") o.settingsFile = v;
        else if (name == "clock") {
            if (v == "real") o.clock = ClockMode::Real;
            else if (v == "virtual") o.clock = ClockMode::Virtual;
            else return usage("--clock takes real or virtual");
        } else if (name == "platform") {
            if (!ParseRuntimePlatform(v, o.platform)) return usage("--platform takes android, ios or desktop");
        } else if (name == "language") o.language = v;
        else if (name == "ca-file") o.caFile = v;
        else if (name == "server") o.servers.push_back(v);
        else if (name == "events") o.eventsFile = v;
        else if (name == "log") o.logFile = v;
        else if (name == "screenshot") o.screenshot = v;
        else if (name == "max-seconds") {
            char* end = nullptr;
            o.maxSeconds = std::strtod(v.c_str(), &end);
            if (!end || *end || o.maxSeconds <= 0) return usage("--max-seconds takes a positive number");
        } else o.extra.emplace_back(name, v);
    }
    return o;
}

Session::~Session() {
    if (engine) {
        engine->preferences().Save();
        engine.reset();
    }
    if (!tempData.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(tempData, ec);
    }
    if (g_logSink) {
        Log::RemoveSink(g_logSink);
        g_logSink = 0;
        g_logFile.reset();
    }
}

bool StartSession(Options& o, Session& s) {
    if (o.demo && o.packaged.empty()) o.packaged = VORN_DEMO_PACKAGED_DIR;
    if (o.data.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vorn-data-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            std::fprintf(stderr, "vorn-host: cannot make a data folder\n");
            return false;
        }
        o.data = s.tempData = tmpl;
    }
    std::string data = std::filesystem::absolute(o.data).lexically_normal().string();
    if (!fs::CreateDirectories(data)) {
        std::fprintf(stderr, "vorn-host: cannot make the data folder '%s'\n", data.c_str());
        return false;
    }
    std::string cache = data + "/.cache";
    fs::CreateDirectories(cache);
    if (!o.logFile.empty()) {
        g_logFile = std::make_shared<std::ofstream>(o.logFile, std::ios::app);
        auto file = g_logFile;
        g_logSink = Log::AddSink([file](LogLevel level, const std::string& text) {
            *file << "[" << LogLevelName(level) << "] " << text << '\n';
            file->flush();
        });
    }
    EngineOptions eo;
    eo.clock = o.clock;
    s.engine = std::make_unique<Engine>(eo);
    Engine& e = *s.engine;
    AppInfo& app = e.app();
    app.platform = o.platform;
    app.systemLanguage = o.language;
    app.persistentDataPath = data;
    app.temporaryCachePath = cache;
    app.streamingAssetsPath =
        o.packaged.empty() ? std::string() : std::filesystem::absolute(o.packaged).lexically_normal().string();
    if (o.offline) app.internetReachability = NetworkReachability::NotReachable;
    if (!app.streamingAssetsPath.empty() && fs::Exists(app.streamingAssetsPath + "/shell_settings.json"))
        e.settings().LoadFile(app.streamingAssetsPath + "/shell_settings.json");
    if (!o.settingsFile.empty() && !e.settings().LoadFile(o.settingsFile)) return false;
    if (!o.caFile.empty()) e.settings().Set("ca_file", o.caFile);
    if (!o.servers.empty()) e.settings().Set("servers", o.servers);
    e.preferences().Open(data + "/prefs.json");
    InstallDefaultBackends(e);
    if (!o.eventsFile.empty()) {
        auto sink = std::make_shared<JsonLinesFileSink>(o.eventsFile);
        if (!sink->ok()) {
            std::fprintf(stderr, "vorn-host: cannot write '%s'\n", o.eventsFile.c_str());
            return false;
        }
        e.SetEventSink(sink);
        SetAnalyticsService(e, std::make_shared<JsonLinesAnalyticsService>(sink));
    }
    // Answers of the desktop host activity: --host NAME=VALUE sets the setting
    // "host.NAME" (VALUE read as JSON when it is JSON, else as text).
    for (auto& [name, value] : o.extra) {
        if (name != "host") continue;
        size_t eq = value.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::fprintf(stderr, "vorn-host: --host takes NAME=VALUE\n");
            return false;
        }
        nlohmann::json v = nlohmann::json::parse(value.substr(eq + 1), nullptr, false);
        if (v.is_discarded()) v = value.substr(eq + 1);
        e.settings().Set("host." + value.substr(0, eq), v);
    }
    return true;
}

ProgressBar::ProgressBar(std::string label) : label_(std::move(label)), tty_(::isatty(STDOUT_FILENO)) {}
ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Show(float fraction) {
    if (!tty_) return;
    int pct = static_cast<int>(std::clamp(fraction, 0.0f, 1.0f) * 100);
    if (pct == last_) return;
    last_ = pct;
    shown_ = true;
    int filled = pct * 30 / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(30 - filled), '-');
    std::printf("\r%s [%s] %3d%%", label_.c_str(), bar.c_str(), pct);
    std::fflush(stdout);
}

void ProgressBar::Finish() {
    if (tty_ && shown_) {
        std::printf("\n");
        std::fflush(stdout);
        shown_ = false;
    }
}

}  // namespace vorn::host
