// vorn-host particles: plays a pex or property-list effect on the virtual
// clock with the headless renderer and writes the last frame as a PNG.
#include <memory>
#include <string>

#include "host/host.h"
#include "platform/core/format.h"
#include "vorn/core/fs.h"
#include "vorn/gamekit/particle2d_system.h"
#include "vorn/gamekit/pex_config.h"
#include "vorn/gamekit/plist_config.h"
#include "vorn/gfx/camera.h"
#include "vorn/gfx/render_device.h"

namespace vorn::host {
namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "WxH" with both sides 1..8192.
bool ParseSize(const std::string& text, int& w, int& h) {
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    int32_t a = 0, b = 0;
    if (!ParseInt32(text.substr(0, x), a) || !ParseInt32(text.substr(x + 1), b)) return false;
    if (a < 1 || b < 1 || a > 8192 || b > 8192) return false;
    w = a, h = b;
    return true;
}

int Particles(int argc, char** argv) {
    auto opts = ParseOptions(argc, argv, {"frames", "out", "seed", "size", "texture"});
    if (!opts) return kExitUsage;
    if (opts->positional.size() != 1)
        return UsageError(opts->positional.empty() ? "give the EFFECT file"
                                                   : "unexpected argument '" + opts->positional[1] + "'");
    const std::string effect = opts->positional[0];
    const bool pex = EndsWith(effect, ".pex"), plist = EndsWith(effect, ".plist");
    if (!pex && !plist) return UsageError("EFFECT must be a .pex or .plist file, not '" + effect + "'");
    const std::string* frameText = Extra(*opts, "frames");
    const std::string* out = Extra(*opts, "out");
    if (!frameText) return UsageError("--frames N is required");
    if (!out) return UsageError("--out FRAME.png is required");
    int32_t frames = 0;
    if (!ParseInt32(*frameText, frames) || frames < 1)
        return UsageError("--frames takes a count of 1 or more, not '" + *frameText + "'");
    int64_t seed = 0;
    if (const std::string* s = Extra(*opts, "seed"); s && !ParseInt64(*s, seed))
        return UsageError("--seed takes an integer, not '" + *s + "'");
    int width = 256, height = 256;
    if (const std::string* s = Extra(*opts, "size"); s && !ParseSize(*s, width, height))
        return UsageError("--size takes WxH (1..8192 each), not '" + *s + "'");

    // The effect and its picture.
    std::string error;
    auto text = fs::ReadText(effect, &error);
    if (!text) return Failure(error);
    auto config = pex ? PexConfig::ParsePexConfig(*text, &error) : PlistConfig::ParsePlistConfig(*text, &error);
    if (!config) return Failure(effect + ": " + error);
    std::shared_ptr<Texture2D> picture;
    if (const std::string* file = Extra(*opts, "texture")) {
        auto bytes = fs::ReadBytes(*file, &error);
        if (!bytes) return Failure(error);
        picture = Texture2D::Create(2, 2);
        if (!picture->LoadImage(*bytes)) return Failure(*file + ": not a PNG or JPEG image");
    } else {
        picture = Texture2D::Create(2, 2);
        picture->Fill(255, 255, 255, 255);
    }

    // A scene of one camera, one pixel per unit, with the effect in the middle.
    Engine engine(EngineOptions{ClockMode::Virtual});
    auto device = CreateRenderDevice("headless", {width, height}, &error);
    if (!device) return Failure("cannot start the headless renderer: " + error);
    InstallRenderDevice(engine, device);
    ParticleRandom::SetEngineSeed(static_cast<uint64_t>(seed));
    GameObject* cam = engine.CreateObject("Main Camera");
    cam->transform()->SetLocalPosition({0, 0, -10});
    auto* camera = cam->AddComponent<Camera>();
    camera->orthographicSize = static_cast<float>(height) / 2;
    camera->backgroundColor = {0, 0, 0, 1};
    auto material = std::make_shared<Material>("Sprites/Default");
    material->SetMainTexture(picture);
    GameObject* go = engine.CreateObject("Particles");
    auto* fx = go->AddComponent<Particle2DSystem>();
    fx->configValues = std::make_shared<Particle2DConfig>(*config);
    fx->set_material(material);
    for (int i = 0; i < frames; ++i) engine.Step();

    auto shot = CaptureScreen(engine);
    std::vector<uint8_t> png = shot ? EncodeToPNG(*shot) : std::vector<uint8_t>{};
    if (png.empty()) return Failure("could not read the frame back from the renderer");
    if (!fs::WriteAtomic(*out, png.data(), png.size(), &error)) return Failure(error);
    const int live = fx->Emitter() ? fx->Emitter()->numParticles() : 0;
    Say(*out + ": frame " + std::to_string(frames) + " of " + effect + ", " + std::to_string(live) + " particles");
    return kExitOk;
}

Registrar reg({"particles",
               "particles EFFECT.(pex|plist) --frames N --out FRAME.png [--seed S] [--size WxH] [--texture FILE]",
               "render the Nth frame of a particle effect", Particles,
               "Plays the effect on the virtual clock (60 frames a second) in the middle of a WxH picture\n"
               "(default 256x256, one pixel per unit, black background) and writes frame N as PNG.\n"
               "  --frames N       frames to play (1 or more)\n"
               "  --out FRAME.png  where the picture goes\n"
               "  --seed S         the random seed of the particles (default 0: runs repeat)\n"
               "  --size WxH       picture size in pixels\n"
               "  --texture FILE   the particle picture, PNG or JPEG (default: white 2 x 2)\n"
               "Exit 1 when the effect does not read or the picture cannot be written.\n"});

}  // namespace
}  // namespace vorn::host
