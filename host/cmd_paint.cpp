// vorn-host paint: a scripted stroke on a picture with the canvas painter,
// written as PNG (the canvas as it shows), with the progress checker's figure.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "vorn/common/util_vorn.h"
#include "vorn/core/fs.h"
#include "vorn/gamekit/paint_progress.h"
#include "vorn/gamekit/painter.h"
#include "vorn/gfx/camera.h"
#include "vorn/gfx/mesh.h"
#include "vorn/gfx/render_device.h"
#include "vorn/gfx/texture.h"

namespace vorn::host {
namespace {

bool ParsePoints(const std::string& text, std::vector<Vector2>& out) {
    std::vector<float> v;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        float f = std::strtof(item.c_str(), &end);
        if (item.empty() || *end != '\0' || !std::isfinite(f)) return false;
        v.push_back(f);
    }
    if (v.size() < 2 || v.size() % 2 != 0) return false;
    for (size_t i = 0; i < v.size(); i += 2) out.push_back({v[i], v[i + 1]});
    return true;
}

// A round pen with a soft edge.
std::shared_ptr<Texture2D> RoundPen(int size) {
    auto pen = Texture2D::Create(size, size);
    std::vector<uint8_t> px(static_cast<size_t>(size) * size * 4, 255);
    const float c = (size - 1) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float d = std::hypot(x - c, y - c) / (size * 0.5f);
            px[(static_cast<size_t>(y) * size + x) * 4 + 3] =
                static_cast<uint8_t>(std::clamp(1.0f - d, 0.0f, 0.25f) * 4 * 255);
        }
    pen->SetPixels32(std::move(px));
    return pen;
}

int Paint(int argc, char** argv) {
    auto opts = ParseOptions(argc, argv, {"stroke", "mode", "out", "brush"});
    if (!opts) return kExitUsage;
    if (opts->positional.size() != 1)
        return UsageError(opts->positional.empty() ? "give the PICTURE.png"
                                                   : "unexpected argument '" + opts->positional[1] + "'");
    const std::string* strokeText = Extra(*opts, "stroke");
    const std::string* outPath = Extra(*opts, "out");
    if (!strokeText) return UsageError("--stroke X1,Y1,X2,Y2,... is required");
    if (!outPath) return UsageError("--out CANVAS.png is required");
    std::vector<Vector2> points;
    if (!ParsePoints(*strokeText, points))
        return UsageError("--stroke takes pairs of numbers, not '" + *strokeText + "'");
    std::string mode = Extra(*opts, "mode") ? *Extra(*opts, "mode") : "scribble";
    if (mode != "scribble" && mode != "line" && mode != "colorful" && mode != "erase")
        return UsageError("--mode is scribble, line, colorful or erase, not '" + mode + "'");
    float brush = 1;
    if (const std::string* b = Extra(*opts, "brush")) {
        char* end = nullptr;
        brush = std::strtof(b->c_str(), &end);
        if (b->empty() || *end != '\0' || !(brush > 0))
            return UsageError("--brush takes a positive scale, not '" + *b + "'");
    }

    const std::string picturePath = opts->positional[0];
    std::string error;
    auto bytes = fs::ReadBytes(picturePath, &error);
    if (!bytes) return Failure(picturePath + ": " + error);
    auto picture = Texture2D::Create(1, 1);
    if (!picture->LoadImage(*bytes)) return Failure(picturePath + ": not a PNG or JPEG image");
    const int w = picture->width(), h = picture->height();

    Session s;
    if (int rc = StartSession(*opts, s)) return rc;
    Engine& e = *s.engine;
    auto device = CreateRenderDevice("headless", {w, h}, &error);
    if (!device) return Failure("rendering unavailable: " + error + "; run with --render none");
    InstallRenderDevice(e, device);

    // A camera that shows the picture pixel for pixel: 100 pixels a world unit.
    GameObject* camGo = e.CreateObject("Main Camera");
    camGo->transform()->SetLocalPosition({0, 0, -10});
    auto* cam = camGo->AddComponent<Camera>();
    cam->orthographicSize = static_cast<float>(h) / 200.0f;
    cam->backgroundColor = {1, 1, 1, 1};

    RegisterPaintShaders();
    GameObject* go = e.CreateObject("picture");
    auto* painter = go->AddComponent<Painter>();
    painter->m_renderTexWidth = w;
    painter->m_renderTexHeight = h;
    painter->brushScale = brush;
    painter->useVectorGraphic = mode != "scribble";
    painter->m_penColor = {0.9f, 0.1f, 0.1f, 1};
    painter->paintType = mode == "line"       ? PaintType::DrawLine
                         : mode == "colorful" ? PaintType::DrawColorfulLine
                                              : PaintType::Scribble;
    if (mode == "colorful") painter->paintColorful = {{1, 0, 0, 1}, {0, 0.7f, 0, 1}, {0, 0, 1, 1}};
    auto pen = RoundPen(32);
    painter->penMat = std::make_shared<Material>("Vorn/Pen");
    painter->penMat->SetMainTexture(pen);
    painter->canvasMat =
        std::make_shared<Material>(painter->paintType == PaintType::Scribble ? "Vorn/ScribbleCanvas" : "Vorn/Canvas");
    painter->SetSourceTex(picture);
    painter->SetIsErase(mode == "erase");
    go->AddComponent<MeshFilter>();
    go->AddComponent<MeshRenderer>()->SetSharedMaterial(painter->canvasMat);
    go->AddComponent<ResizePainterQuad>();
    auto* checker = go->AddComponent<PainterProgressChecker>();
    e.Step();  // first frames: the quad and the checker's painter
    painter->Init();
    if (mode == "erase") painter->ShowScribbleComplete();
    checker->SetDataByTexture(*picture, *pen, brush);

    // One sample a frame, as a game feeds the finger.
    for (Vector2 p : points) {
        Vector3 screen{p.x, static_cast<float>(h) - p.y, 10};
        painter->Drawing(screen, cam, painter->renderTexture().get());
        checker->Drawing(screen, cam);
        e.Step();
    }
    painter->EndDraw();
    checker->EndDraw();
    e.Step();
    auto shot = CaptureScreen(e);
    if (!shot) return Failure("rendering unavailable: no frame was drawn; run with --render none");
    std::vector<uint8_t> png = EncodeToPNG(*shot);
    if (!fs::WriteAtomic(*outPath, png.data(), png.size(), &error)) return Failure(*outPath + ": " + error);
    Say("progress " + std::to_string(checker->Progress()));
    return kExitOk;
}

Registrar reg({"paint", "paint PICTURE.png --stroke X1,Y1,X2,Y2,... --out CANVAS.png [--mode M] [--brush S]",
               "paint a scripted stroke on a picture", Paint,
               "Paints the stroke (points in pixels of the picture from its top left, one a frame) with the\n"
               "canvas painter and writes the canvas as it shows to --out as PNG; prints the progress\n"
               "checker's figure (0 to 1). --mode scribble (reveal the picture, default), line, colorful\n"
               "(lines through a palette) or erase; --brush scales the 32-pixel pen.\n"});

}  // namespace
}  // namespace vorn::host
