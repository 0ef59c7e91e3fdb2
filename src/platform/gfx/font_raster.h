#pragma once
// Glyphs for UI text: FreeType faces (a font asset's bytes, then the default
// fonts from the system's font packages) rasterised into one atlas texture
// per engine. A code point that no face has gets a box glyph.
#include <cstdint>
#include <memory>
#include <string>

#include "vorn/gfx/font.h"
#include "vorn/gfx/texture.h"

namespace vorn {

class Engine;

struct GlyphInfo {
    float advance = 0;                     // pixels
    float bearingX = 0, bearingY = 0;      // from the pen position to the bitmap's top-left (y up)
    float width = 0, height = 0;           // bitmap size in pixels
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas coordinates (v0 bottom)
    bool box = false;                      // no face has the code point
};

struct LineMetrics {
    float ascender = 0, descender = 0, height = 0;  // pixels; descender negative
};

class GlyphCache {
public:
    // The per-engine cache.
    static GlyphCache& Of(Engine& e);
    ~GlyphCache();
    const GlyphInfo& Glyph(const Font* font, int size, uint32_t codepoint);
    LineMetrics Metrics(const Font* font, int size);
    std::shared_ptr<Texture2D> atlas() const { return atlas_; }
    // True when a face (the font's or a default) loaded.
    bool HasAnyFace();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<Texture2D> atlas_;
    friend struct Impl;
};

// Default font files (Debian fonts-dejavu-core and fonts-wqy-microhei).
constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kCjkFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

}  // namespace vorn
