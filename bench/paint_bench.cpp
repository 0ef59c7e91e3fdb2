// Painting throughput on the headless device (llvmpipe): stamps of a 32 x 32
// pen into a 512 x 512 canvas and vector segments, against a plain C++ loop
// alpha-blending the same number of 32 x 32 blocks on the CPU; and the
// progress check over the 169 points of a 100 x 100 picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/gamekit/paint_progress.h"
#include "vorn/gamekit/painter.h"
#include "vorn/gfx/camera.h"
#include "vorn/gfx/render_device.h"
#include "vorn/gfx/texture.h"

using namespace vorn;

namespace {

constexpr int kStampsPerStroke = 4000;

struct PaintRig {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    Painter* painter = nullptr;
    bool ok = false;
    explicit PaintRig(bool vector) {
        Log::SetConsoleEnabled(false);
        std::string error;
        auto dev = CreateRenderDevice("headless", {64, 64}, &error);
        if (!dev) return;
        InstallRenderDevice(*engine, dev);
        painter = engine->CreateObject("canvas")->AddComponent<Painter>();
        painter->paintType = PaintType::DrawLine;
        painter->useVectorGraphic = vector;
        painter->m_renderTexWidth = painter->m_renderTexHeight = 512;
        auto pen = Texture2D::Create(32, 32);
        pen->Fill(255, 255, 255, 128);
        painter->penMat = std::make_shared<Material>("Vorn/Pen");
        painter->penMat->SetMainTexture(pen);
        painter->canvasMat = std::make_shared<Material>("Vorn/Canvas");
        painter->Init();
        ok = painter->isInited();
    }
    // Waits for the device to finish: one pixel read back.
    void Finish() {
        auto px = Texture2D::Create(1, 1);
        RenderTexture::SetActive(painter->renderTexture().get());
        px->ReadPixels({0, 0, 1, 1}, 0, 0);
        RenderTexture::SetActive(nullptr);
    }
};

// A local point for canvas pixel (x, y from the top) of the 512 x 512 canvas.
Vector3 At(float x, float y) { return {(x - 256) / 100, (256 - y) / 100, 0}; }

void BM_StampsInOneStroke(benchmark::State& state) {
    PaintRig rig(false);
    if (!rig.ok) return state.SkipWithError("headless rendering unavailable");
    // Stamps every 0.64 pixels: 4,000 stamps over 2,560 pixels, zigzagging over the canvas.
    float span = kStampsPerStroke * 0.64f;
    for (auto _ : state) {
        rig.painter->Drawing(At(0, 100), nullptr, rig.painter->renderTexture().get(), true, true);
        rig.painter->Drawing(At(span, 100), nullptr, rig.painter->renderTexture().get(), true, true);
        rig.painter->EndDraw();
        rig.Finish();
    }
    state.SetItemsProcessed(state.iterations() * kStampsPerStroke);
}

void BM_VectorSegments(benchmark::State& state) {
    PaintRig rig(true);
    if (!rig.ok) return state.SkipWithError("headless rendering unavailable");
    int64_t n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i)
            rig.painter->Drawing(At(static_cast<float>(i * 5 % 512), static_cast<float>(i * 3 % 512)), nullptr,
                                 rig.painter->renderTexture().get(), false, true);
        rig.painter->EndDraw();
        rig.Finish();
        n += 99;
    }
    state.SetItemsProcessed(n);
}

// What the stamps cost on the CPU: source-over blending of 32 x 32 RGBA blocks.
void BM_CpuBlendBlocks(benchmark::State& state) {
    std::vector<uint8_t> canvas(512 * 512 * 4, 0);
    std::vector<uint8_t> pen(32 * 32 * 4, 255);
    for (size_t i = 3; i < pen.size(); i += 4) pen[i] = 128;
    for (auto _ : state) {
        for (int s = 0; s < kStampsPerStroke; ++s) {
            int x0 = static_cast<int>(s * 0.64f) % (512 - 32), y0 = 84;
            for (int y = 0; y < 32; ++y) {
                uint8_t* dst = &canvas[(static_cast<size_t>(y0 + y) * 512 + x0) * 4];
                const uint8_t* src = &pen[static_cast<size_t>(y) * 32 * 4];
                for (int x = 0; x < 32 * 4; x += 4) {
                    unsigned a = src[x + 3], ia = 255 - a;
                    for (int c = 0; c < 4; ++c)
                        dst[x + c] = static_cast<uint8_t>((src[x + c] * a + dst[x + c] * ia + 127) / 255);
                }
            }
        }
        benchmark::DoNotOptimize(canvas.data());
    }
    state.SetItemsProcessed(state.iterations() * kStampsPerStroke);
}

// One progress check: a stroke sample sweeping the 169 points of a 100 x 100 picture.
void BM_ProgressCheck169(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    Engine engine;
    std::string error;
    auto dev = CreateRenderDevice("null", {64, 64}, &error);
    if (dev) InstallRenderDevice(engine, dev);
    GameObject* camGo = engine.CreateObject("Main Camera");
    camGo->transform()->SetLocalPosition({0, 0, -10});
    auto* cam = camGo->AddComponent<Camera>();
    cam->orthographicSize = 0.32f;
    GameObject* go = engine.CreateObject("picture");
    auto* checker = go->AddComponent<PainterProgressChecker>();
    engine.Step();
    auto picture = Texture2D::Create(100, 100);
    picture->Fill(0, 0, 0, 255);
    auto pen = Texture2D::Create(32, 32);
    for (auto _ : state) {
        state.PauseTiming();
        checker->SetDataByTexture(*picture, *pen, 1);
        state.ResumeTiming();
        checker->Drawing({0, 32, 10}, cam);
        checker->Drawing({64, 32, 10}, cam);
        checker->EndDraw();
        benchmark::DoNotOptimize(checker->Progress());
    }
}

}  // namespace

BENCHMARK(BM_StampsInOneStroke)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VectorSegments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpuBlendBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProgressCheck169)->Unit(benchmark::kMicrosecond);
