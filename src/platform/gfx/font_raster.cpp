/*
 * Turns code points into bitmaps in one shared atlas and remembers where each lies. On a miss,
 * Glyph has Render walk a chain of faces, rasterise with the first that has the character, reserve
 * a cell, copy the pixels and work out the texture coordinates. When the atlas is full, it is
 * emptied together with the glyph map, so references and coordinates handed out earlier no longer
 * hold.
 */
#include "platform/gfx/font_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"

namespace vorn {

namespace {
constexpr int kAtlasSize = 1024;
// Keeps cells apart, so that bilinear sampling at a glyph's edge does not pick up its neighbour.
constexpr int kPad = 1;
}  // namespace

struct GlyphCache::Impl {
    FT_Library lib = nullptr;
    struct Face {
        FT_Face face = nullptr;
        std::vector<uint8_t> bytes;  // FreeType reads from memory for the face's life
    };
    // A font whose bytes could not be read keeps an entry with a null face, so it is neither tried
    // nor warned about again.
    std::map<const Font*, Face> fontFaces;  // faces of font assets
    std::vector<Face> defaults;             // the system fonts, in fallback order
    bool defaultsLoaded = false;
    std::map<std::tuple<const Font*, int, uint32_t>, GlyphInfo> glyphs;
    // The top-left corner of the next free cell, with y counted from the top, and the height of
    // the tallest cell on the current shelf.
    int shelfX = kPad, shelfY = kPad, shelfH = 0;
    std::vector<uint8_t> pixels;  // alpha of the atlas, bottom row first
    GlyphCache* owner = nullptr;

    FT_Face Load(std::vector<uint8_t> bytes, const std::string& what, Face& into) {
        // The bytes move into the Face before FreeType sees them, since it keeps the pointer.
        // Moving the Face later leaves the vector's buffer where it is.
        into.bytes = std::move(bytes);
        if (FT_New_Memory_Face(lib, into.bytes.data(), static_cast<FT_Long>(into.bytes.size()), 0, &into.face)) {
            Log::Warning("font '" + what + "' cannot be read by FreeType");
            into.face = nullptr;
        }
        return into.face;
    }

    void LoadDefaults() {
        if (defaultsLoaded) return;
        // Set before the files are read, so a missing font is reported once and not looked for
        // again.
        defaultsLoaded = true;
        for (const char* path : {kDefaultFontPath, kCjkFontPath}) {
            std::string err;
            auto bytes = fs::ReadBytes(path, &err);
            if (!bytes || bytes->empty()) {
                Log::Warning(std::string("default font ") + path + " unavailable: " + err);
                continue;
            }
            Face f;
            if (Load(std::move(*bytes), path, f)) defaults.push_back(std::move(f));
        }
    }

    // The faces to try for a font, in order.
    std::vector<FT_Face> Chain(const Font* font) {
        std::vector<FT_Face> out;
        if (font && !font->data.empty()) {
            auto it = fontFaces.find(font);
            if (it == fontFaces.end()) {
                Face f;
                // The data is copied into the Face, so the face does not depend on the asset's own
                // bytes.
                Load(font->data, font->name, f);
                it = fontFaces.emplace(font, std::move(f)).first;
            }
            if (it->second.face) out.push_back(it->second.face);
        }
        LoadDefaults();
        for (auto& f : defaults) out.push_back(f.face);
        return out;
    }

    // Reserves a w x h cell in the atlas; false when it is full.
    bool Place(int w, int h, int& x, int& y) {
        // A cell that could not fit even an empty atlas is refused before the shelf position
        // changes.
        if (w + 2 * kPad > kAtlasSize || h + 2 * kPad > kAtlasSize) return false;
        // With shelfX 1000 and w 30 the cell would end past 1024, so a new shelf starts. From
        // shelfY 1 and shelfH 20 it begins at 22.
        if (shelfX + w + kPad > kAtlasSize) {
            shelfX = kPad;
            shelfY += shelfH + kPad;
            shelfH = 0;
        }
        if (shelfY + h + kPad > kAtlasSize) return false;
        x = shelfX;
        y = shelfY;
        shelfX += w + kPad;
        shelfH = std::max(shelfH, h);
        return true;
    }

    // Copies a bitmap (top row first) into the atlas at (x, y from the top).
    void Blit(const uint8_t* src, int w, int h, int pitch, int x, int y) {
        auto& px = const_cast<std::vector<uint8_t>&>(owner->atlas_->RenderPixels());
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                // Rows are stored bottom first: y = 1, r = 0 lands in row 1022.
                size_t row = static_cast<size_t>(kAtlasSize - 1 - (y + r));
                size_t i = (row * kAtlasSize + static_cast<size_t>(x + c)) * 4;
                // The colour stays white and the coverage goes to alpha, so the atlas holds no
                // text colour.
                px[i] = px[i + 1] = px[i + 2] = 255;
                px[i + 3] = src[r * pitch + c];
            }
        owner->atlas_->MarkChanged();
    }

    // Takes y from the top but gives v from the bottom. A cell at y = 1 with h = 20 has v1 = 1 -
    // 1/1024 and v0 = 1 - 21/1024.
    void SetUv(GlyphInfo& g, int x, int y, int w, int h) {
        g.u0 = static_cast<float>(x) / kAtlasSize;
        g.u1 = static_cast<float>(x + w) / kAtlasSize;
        g.v1 = 1.0f - static_cast<float>(y) / kAtlasSize;
        g.v0 = 1.0f - static_cast<float>(y + h) / kAtlasSize;
    }

    void Reset() {
        Log::Warning("text glyph atlas is full; starting it again");
        glyphs.clear();
        shelfX = shelfY = kPad;
        shelfH = 0;
        owner->atlas_->Fill(255, 255, 255, 0);
    }

    // Draws a hollow rectangle with a one pixel border. Size 20 gives 10 x 14 pixels, bearing 1
    // and advance 12. If the atlas has no room, the width stays 0 but the advance still holds the
    // space.
    GlyphInfo Box(int size) {
        GlyphInfo g;
        g.box = true;
        int w = std::max(2, size / 2), h = std::max(3, size * 7 / 10);
        std::vector<uint8_t> bmp(static_cast<size_t>(w * h), 0);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                if (r == 0 || c == 0 || r == h - 1 || c == w - 1) bmp[static_cast<size_t>(r * w + c)] = 255;
        int x, y;
        if (Place(w, h, x, y)) {
            Blit(bmp.data(), w, h, w, x, y);
            SetUv(g, x, y, w, h);
            g.width = static_cast<float>(w);
            g.height = static_cast<float>(h);
        }
        g.bearingX = std::max(1.0f, size * 0.05f);
        g.bearingY = static_cast<float>(h);
        g.advance = static_cast<float>(w) + 2 * g.bearingX;
        return g;
    }

    GlyphInfo Render(const Font* font, int size, uint32_t cp) {
        for (FT_Face face : Chain(font)) {
            FT_UInt index = FT_Get_Char_Index(face, cp);
            // Index 0 means that the face lacks the character, so the next face is tried.
            if (!index) continue;
            if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size))) continue;
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER)) continue;
            FT_GlyphSlot slot = face->glyph;
            GlyphInfo g;
            // FreeType gives 1/64 pixels: 640 is an advance of 10.
            g.advance = static_cast<float>(slot->advance.x) / 64.0f;
            g.bearingX = static_cast<float>(slot->bitmap_left);
            g.bearingY = static_cast<float>(slot->bitmap_top);
            int w = static_cast<int>(slot->bitmap.width), h = static_cast<int>(slot->bitmap.rows);
            g.width = static_cast<float>(w);
            g.height = static_cast<float>(h);
            int x, y;
            // A space has an advance but no bitmap and takes no cell.
            if (w > 0 && h > 0) {
                if (!Place(w, h, x, y)) {
                    // Full: start the atlas again (texts re-rasterise what they show from the next frame).
                    Reset();
                    // Failing on an empty atlas means that the glyph is too large; it keeps its
                    // advance and shows nothing.
                    if (!Place(w, h, x, y)) {
                        g.width = g.height = 0;
                        return g;
                    }
                }
                Blit(slot->bitmap.buffer, w, h, slot->bitmap.pitch, x, y);
                SetUv(g, x, y, w, h);
            }
            return g;
        }
        return Box(size);
    }
};

GlyphCache& GlyphCache::Of(Engine& e) {
    struct Slot {
        std::unique_ptr<GlyphCache> cache;
    };
    auto& slot = e.State<Slot>();
    if (!slot.cache) {
        slot.cache.reset(new GlyphCache());
        slot.cache->impl_ = std::make_unique<Impl>();
        slot.cache->impl_->owner = slot.cache.get();
        slot.cache->atlas_ = Texture2D::Create(kAtlasSize, kAtlasSize);
        slot.cache->atlas_->name = "FontAtlas";
        slot.cache->atlas_->filterMode = FilterMode::Bilinear;
        slot.cache->atlas_->wrapMode = TextureWrapMode::Clamp;
        // Transparent white rather than black, so filtered glyph edges do not darken.
        slot.cache->atlas_->Fill(255, 255, 255, 0);
        if (FT_Init_FreeType(&slot.cache->impl_->lib)) {
            Log::Error("FreeType cannot start; text is not drawn");
            // A null library switches text off: Glyph then returns empty entries and Metrics its
            // estimates.
            slot.cache->impl_->lib = nullptr;
        }
    }
    return *slot.cache;
}

GlyphCache::~GlyphCache() {
    // Faces are closed before their library. The font bytes live in impl_, which is destroyed
    // after this body, so they outlast the faces.
    if (!impl_ || !impl_->lib) return;
    for (auto& [font, f] : impl_->fontFaces)
        if (f.face) FT_Done_Face(f.face);
    for (auto& f : impl_->defaults)
        if (f.face) FT_Done_Face(f.face);
    FT_Done_FreeType(impl_->lib);
}

bool GlyphCache::HasAnyFace() {
    if (!impl_->lib) return false;
    // A null font adds no face of its own, so this asks about the default fonts only, loading them
    // if needed.
    return !impl_->Chain(nullptr).empty();
}

const GlyphInfo& GlyphCache::Glyph(const Font* font, int size, uint32_t cp) {
    // Clamped before the key is made, so sizes 0 and 1 share an entry.
    size = std::clamp(size, 1, 512);
    auto key = std::make_tuple(font, size, cp);
    auto it = impl_->glyphs.find(key);
    if (it != impl_->glyphs.end()) return it->second;
    GlyphInfo g = impl_->lib ? impl_->Render(font, size, cp) : GlyphInfo{};
    // Inserted only after Render, which may clear the map. The reference lasts until the next
    // reset.
    return impl_->glyphs.emplace(key, g).first->second;
}

LineMetrics GlyphCache::Metrics(const Font* font, int size) {
    size = std::clamp(size, 1, 512);
    // Estimates for when no face can be asked: size 20 gives 16, -4 and 23.
    LineMetrics m{size * 0.8f, -size * 0.2f, size * 1.15f};
    if (!impl_->lib) return m;
    auto chain = impl_->Chain(font);
    if (chain.empty()) return m;
    // The first face alone sets the line, even if some glyphs come from fallbacks.
    FT_Face f = chain.front();
    if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(size))) return m;
    m.ascender = static_cast<float>(f->size->metrics.ascender) / 64.0f;
    m.descender = static_cast<float>(f->size->metrics.descender) / 64.0f;
    m.height = static_cast<float>(f->size->metrics.height) / 64.0f;
    return m;
}

}  // namespace vorn
