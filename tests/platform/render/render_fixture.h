/*
 * Gives render tests a fresh engine on a 64 x 48 headless device, and the means to check what was
 * drawn. A test builds a scene, steps the engine, copies the screen or a render texture into a
 * Texture2D, then picks single pixels and compares them within a tolerance.
 */
#pragma once
// An engine with the headless EGL device and pixel helpers for the render tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "vorn/core/engine.h"
#include "vorn/gfx/graphics.h"
#include "vorn/gfx/render_device.h"
#include "vorn/gfx/render_texture.h"
#include "vorn/gfx/texture.h"

namespace vorn::test {

struct Rgba {
    int r, g, b, a;
};

// Four bytes per pixel, row by row: on a 64-wide image (32, 24) starts at byte (24 x 64 + 32) x 4
// = 6272. Coordinates are not range-checked, so callers must stay inside the texture.
inline Rgba PixelAt(const Texture2D& t, int x, int y) {  // y from the bottom
    const auto& p = t.GetPixels32();
    size_t i = (static_cast<size_t>(y) * t.width() + x) * 4;
    return {p[i], p[i + 1], p[i + 2], p[i + 3]};
}

// The tolerance applies to each channel separately and is inclusive; 0 demands an exact match.
inline ::testing::AssertionResult Near(Rgba got, Rgba want, int tol = 1) {
    auto off = [&](int a, int b) { return std::abs(a - b) > tol; };
    if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b) || off(got.a, want.a))
        return ::testing::AssertionFailure()
               << "got (" << got.r << "," << got.g << "," << got.b << "," << got.a << ") want (" << want.r << ","
               << want.g << "," << want.b << "," << want.a << ")";
    return ::testing::AssertionSuccess();
}

// A solid texture of one colour.
inline std::shared_ptr<Texture2D> Solid(int w, int h, Rgba c) {
    auto t = Texture2D::Create(w, h);
    t->Fill(static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.a));
    t->filterMode = FilterMode::Point;
    return t;
}

// The contents of a render texture.
inline std::shared_ptr<Texture2D> ReadBack(RenderTexture* rt) {
    // ReadPixels reads from the active target, so the caller's target is saved here and put back
    // afterwards.
    RenderTexture* keep = RenderTexture::active();
    RenderTexture::SetActive(rt);
    auto t = Texture2D::Create(rt->width(), rt->height());
    t->ReadPixels({0, 0, static_cast<float>(rt->width()), static_cast<float>(rt->height())}, 0, 0);
    RenderTexture::SetActive(keep);
    return t;
}

struct RenderTest : ::testing::Test {
    std::unique_ptr<Engine> engine;
    RenderDevice* device = nullptr;
    void SetUp() override {
        engine = std::make_unique<Engine>();
        std::string error;
        // Tests hard-code pixel positions for this size: 48 rows over a view 4.8 units high give
        // ten pixels per unit.
        auto dev = CreateRenderDevice("headless", {64, 48}, &error);
        ASSERT_TRUE(dev) << "headless rendering unavailable: " << error;
        device = dev.get();
        InstallRenderDevice(*engine, dev);
    }
};

}  // namespace vorn::test
