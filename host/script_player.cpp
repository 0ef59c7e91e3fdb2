#include "host/script_player.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/window/sdl_window.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/gfx/render_device.h"
#include "vorn/gfx/texture.h"
#include "vorn/ui/event_system.h"

namespace vorn::host {

namespace {

bool Number(const std::string& word, float& out) {
    char* end = nullptr;
    out = std::strtof(word.c_str(), &end);
    return !word.empty() && *end == '\0' && std::isfinite(out);
}

// A pointer path: screen points (bottom-left origin) at times from the step's start.
struct Gesture {
    double start = 0, length = 0;
    std::vector<Vector2> points;
    size_t sent = 0;  // moves sent
    bool down = false, done = false;
};

// The design screen the script's points are given on (the headless screen's size).
constexpr float kScriptWidth = 1080, kScriptHeight = 1920;

// Seconds of real time the synthesized pointer input may take to come back.
constexpr double kDeliveryTimeoutSeconds = 10;

Vector2 ToScreen(Engine& e, float x, float y) {
    const auto w = static_cast<float>(e.app().screenWidth), h = static_cast<float>(e.app().screenHeight);
    return {x * w / kScriptWidth, h - y * h / kScriptHeight};
}

bool Screenshot(Engine& e, const std::string& file, std::string* error) {
    RenderDevice* dev = InstalledRenderDevice(e);
    std::vector<uint8_t> png;
    if (dev && !dev->isNull()) {
        RenderFrame(e, false);
        if (auto shot = CaptureScreen(e)) png = EncodeToPNG(*shot);
    }
    if (png.empty()) {
        *error = file + ": nothing was drawn (is rendering on?)";
        return false;
    }
    std::string why;
    if (!fs::WriteAtomic(file, png.data(), png.size(), &why)) {
        *error = file + ": " + why;
        return false;
    }
    Log::Info("vorn-host: script screenshot " + file);
    return true;
}

}  // namespace

bool LoadScript(const std::string& path, std::vector<ScriptStep>& steps, std::string* error) {
    std::string why;
    auto text = fs::ReadText(path, &why);
    if (!text) {
        *error = path + ": " + why;
        return false;
    }
    std::istringstream in(*text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.empty()) continue;
        auto fail = [&](const std::string& reason) {
            *error = path + ":" + std::to_string(n) + ": " + reason;
            return false;
        };
        ScriptStep s;
        s.line = n;
        float at = 0;
        if (w.size() < 2 || !Number(w[0], at) || at < 0) return fail("a step is TIME ACTION ...");
        s.at = at;
        s.action = w[1];
        if (s.action == "screenshot") {
            if (w.size() != 3) return fail("screenshot takes one FILE");
            s.file = w[2];
        } else if (s.action == "tap" || s.action == "drag" || s.action == "scribble") {
            for (size_t i = 2; i < w.size(); ++i) {
                float v = 0;
                if (!Number(w[i], v)) return fail("'" + w[i] + "' is not a number");
                s.numbers.push_back(v);
            }
            size_t k = s.numbers.size();
            if (s.action == "tap" && k != 2) return fail("tap takes X Y");
            if (s.action == "drag" && k != 4 && k != 5) return fail("drag takes X1 Y1 X2 Y2 [SECONDS]");
            if (s.action == "scribble" && (k < 5 || k % 2 != 1)) return fail("scribble takes SECONDS X1 Y1 X2 Y2 ...");
        } else {
            return fail("unknown action '" + s.action + "' (tap, drag, scribble or screenshot)");
        }
        steps.push_back(std::move(s));
    }
    std::stable_sort(steps.begin(), steps.end(), [](const ScriptStep& a, const ScriptStep& b) { return a.at < b.at; });
    return true;
}

bool PlayScript(Engine& e, const std::vector<ScriptStep>& steps, Window* window, std::string* error) {
    const double t0 = e.time();
    size_t next = 0;
    std::vector<Gesture> gestures;
    EventSystem* es = EventSystem::current();
    auto send = [&](PointerAction action, Vector2 p) {
        if (window)
            window->SyntheticPointer(action, p);
        else if (action == PointerAction::Down)
            es->PointerDown(p);
        else if (action == PointerAction::Move)
            es->PointerMove(p);
        else
            es->PointerUp(p);
    };
    // Before each frame: a window's input has come back through its event queue.
    auto step = [&] {
        if (window && !window->DeliverSyntheticPointer(e, kDeliveryTimeoutSeconds, error)) return false;
        if (window && window->closed()) {
            *error = "the window was closed during the script";
            return false;
        }
        e.Step();
        return true;
    };
    while (true) {
        const double now = e.time() - t0;
        while (next < steps.size() && steps[next].at <= now) {
            const ScriptStep& s = steps[next++];
            if (s.action == "screenshot") {
                if (!Screenshot(e, s.file, error)) return false;
                continue;
            }
            Gesture g;
            g.start = now;
            const auto& v = s.numbers;
            if (s.action == "tap") {
                g.points = {ToScreen(e, v[0], v[1])};
            } else if (s.action == "drag") {
                g.length = v.size() == 5 ? v[4] : 0.5;
                g.points = {ToScreen(e, v[0], v[1]), ToScreen(e, v[2], v[3])};
            } else {
                g.length = v[0];
                for (size_t i = 1; i + 1 < v.size(); i += 2) g.points.push_back(ToScreen(e, v[i], v[i + 1]));
            }
            gestures.push_back(std::move(g));
        }
        // Every gesture in flight: press, one move a frame along the path, lift.
        for (Gesture& g : gestures) {
            if (g.done) continue;
            if (!g.down) {
                send(PointerAction::Down, g.points.front());
                g.down = true;
                if (g.points.size() == 1) {
                    send(PointerAction::Up, g.points.front());
                    g.done = true;
                }
                continue;
            }
            const double k = g.length > 0 ? std::min(1.0, (now - g.start) / g.length) : 1.0;
            const double along = k * static_cast<double>(g.points.size() - 1);
            const size_t seg = std::min(static_cast<size_t>(along), g.points.size() - 2);
            const float f = static_cast<float>(along - static_cast<double>(seg));
            const Vector2 a = g.points[seg], b = g.points[seg + 1];
            send(PointerAction::Move, {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
            if (k >= 1) {
                send(PointerAction::Up, g.points.back());
                g.done = true;
            }
        }
        bool busy = std::any_of(gestures.begin(), gestures.end(), [](const Gesture& g) { return !g.done; });
        if (next >= steps.size() && !busy) break;
        if (!step()) return false;
    }
    return step();  // the last lift is delivered
}

}  // namespace vorn::host
