// Rendering measurements, headless on llvmpipe:
//  - BM_Frame2000Sprites200Images: one frame at 1280 x 720 of 2,000 sprites
//    over 4 textures (one sorting order per texture) and 200 UI images of one
//    sprite; ms per frame and draw calls per frame (goal: under 16 ms, one call
//    per texture and material run).
//  - BM_DecodePng2048: a 2048 x 2048 PNG decoded into a texture;
//    BM_DecodeAndUploadPng2048: decoded, then uploaded and drawn once, each step
//    timed (ratio = decode and upload against decode alone; goal: within 1.2x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/gfx/camera.h"
#include "vorn/gfx/graphics.h"
#include "vorn/gfx/render_device.h"
#include "vorn/gfx/sprite_renderer.h"
#include "vorn/ui/canvas.h"
#include "vorn/ui/image.h"

using namespace vorn;

namespace {

std::shared_ptr<RenderDevice> Headless(int w, int h) {
    std::string error;
    auto dev = CreateRenderDevice("headless", {w, h}, &error);
    if (!dev) Log::Error("headless rendering unavailable: " + error);
    return dev;
}

// Waits for the rasteriser by reading one pixel back.
void Finish() {
    auto one = Texture2D::Create(1, 1);
    RenderTexture::SetActive(nullptr);
    one->ReadPixels({0, 0, 1, 1}, 0, 0);
}

void BM_Frame2000Sprites200Images(benchmark::State& state) {
    Engine engine;
    auto dev = Headless(1280, 720);
    if (!dev) {
        state.SkipWithError("no headless device");
        return;
    }
    InstallRenderDevice(engine, dev);
    GameObject* camGo = engine.CreateObject("Main Camera");
    camGo->transform()->SetLocalPosition({0, 0, -10});
    camGo->AddComponent<Camera>()->orthographicSize = 3.6f;
    std::vector<std::shared_ptr<Sprite>> sprites;
    for (int t = 0; t < 4; ++t) {
        auto tex = Texture2D::Create(64, 64);
        tex->Fill(static_cast<uint8_t>(60 * t), 200, 255 - static_cast<uint8_t>(60 * t), 255);
        sprites.push_back(Sprite::Create(tex, {0, 0, 64, 64}, {0.5f, 0.5f}, 100));
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(-6.4f, 6.4f), y(-3.6f, 3.6f);
    for (int i = 0; i < 2000; ++i) {
        GameObject* go = engine.CreateObject("s");
        go->transform()->SetLocalPosition({x(rng), y(rng), 0});
        auto* sr = go->AddComponent<SpriteRenderer>();
        sr->sprite = sprites[static_cast<size_t>(i % 4)].get();
        sr->sortingOrder = i % 4;
    }
    GameObject* canvas = engine.CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();
    auto ui = Sprite::Create(Texture2D::Create(32, 32), {0, 0, 32, 32}, {0.5f, 0.5f});
    std::uniform_real_distribution<float> ux(-600, 600), uy(-320, 320);
    for (int i = 0; i < 200; ++i) {
        GameObject* go = engine.CreateObject("img", canvas->transform(), true);
        go->transform()->SetLocalPosition({ux(rng), uy(rng), 0});
        go->rectTransform()->sizeDelta = {48, 48};
        go->AddComponent<Image>()->sprite = ui.get();
    }
    engine.Step();
    Finish();
    uint64_t calls = 0;
    for (auto _ : state) {
        RenderFrame(engine, false);
        Finish();
        calls = LastFrameDrawCalls(engine);
    }
    state.counters["draw_calls"] = static_cast<double>(calls);
}
BENCHMARK(BM_Frame2000Sprites200Images)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::vector<uint8_t>& Png2048() {
    static const std::vector<uint8_t> png = [] {
        std::vector<uint8_t> rgba(2048u * 2048u * 4u);
        std::mt19937 rng(3);
        // A picture-like mix: smooth gradients with some noise (compresses like artwork).
        for (size_t y = 0; y < 2048; ++y)
            for (size_t x = 0; x < 2048; ++x) {
                size_t i = (y * 2048 + x) * 4;
                uint8_t n = static_cast<uint8_t>(rng() & 15);
                rgba[i] = static_cast<uint8_t>(x / 8 + n);
                rgba[i + 1] = static_cast<uint8_t>(y / 8 + n);
                rgba[i + 2] = static_cast<uint8_t>((x + y) / 16);
                rgba[i + 3] = 255;
            }
        return image::EncodePng(2048, 2048, rgba);
    }();
    return png;
}

void BM_DecodePng2048(benchmark::State& state) {
    const auto& png = Png2048();
    for (auto _ : state) {
        auto tex = Texture2D::Create(1, 1);
        benchmark::DoNotOptimize(tex->LoadImage(png));
    }
}
BENCHMARK(BM_DecodePng2048)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeAndUploadPng2048(benchmark::State& state) {
    Engine engine;
    auto dev = Headless(64, 64);
    if (!dev) {
        state.SkipWithError("no headless device");
        return;
    }
    InstallRenderDevice(engine, dev);
    const auto& png = Png2048();
    auto rt = RenderTexture::Create(4, 4);
    // The two steps are timed apart in the same iterations, so both see the same heap and caches.
    double decode = 0, upload = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto tex = Texture2D::Create(1, 1);
        tex->LoadImage(png, true);  // non-readable: the CPU copy goes after the upload
        auto t1 = std::chrono::steady_clock::now();
        Graphics::Blit(tex.get(), rt.get());
        Finish();
        auto t2 = std::chrono::steady_clock::now();
        decode += std::chrono::duration<double, std::milli>(t1 - t0).count();
        upload += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    double n = static_cast<double>(state.iterations());
    state.counters["decode_ms"] = decode / n;
    state.counters["upload_ms"] = upload / n;
    state.counters["ratio"] = (decode + upload) / decode;
}
BENCHMARK(BM_DecodeAndUploadPng2048)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
