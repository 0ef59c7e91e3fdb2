// Text layout: rich-text tags, UTF-8, wrapping at spaces, alignment inside
// the rectangle, glyph quads from the per-engine glyph atlas.
#include <cmath>

#include "platform/gfx/font_raster.h"
#include "vorn/ui/text.h"

namespace vorn {
namespace {

// A code point to draw, with its final colour: the tag's colour already multiplied by the text's
// own.
struct Glyph {
    uint32_t cp;
    Color color;
};

// One code point from UTF-8; malformed bytes read as U+FFFD.
uint32_t NextCodepoint(const std::string& s, size_t& i) {
    auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t c = b(i);
    // The lead byte's high bits give the length: 0xE2 >> 4 is 14, so three bytes. A continuation
    // byte in lead position gives 0 and counts as malformed.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) {
        if ((b(i + static_cast<size_t>(k)) & 0xC0) != 0x80) {
            // Only the lead byte is given up, so decoding resumes at the byte that broke the
            // sequence: E2 41 42 reads as U+FFFD, A, B.
            ++i;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b(i + static_cast<size_t>(k)) & 0x3F);
    }
    i += static_cast<size_t>(len);
    return cp;
}

// Takes an exact lower-case name, #RRGGBB or #RRGGBBAA. On false, out is untouched.
bool ParseColor(const std::string& v, Color& out) {
    static const std::pair<const char*, Color> named[] = {
        {"red", {1, 0, 0, 1}},       {"green", {0, 0.5f, 0, 1}}, {"blue", {0, 0, 1, 1}},
        {"white", {1, 1, 1, 1}},     {"black", {0, 0, 0, 1}},    {"yellow", {1, 0.92f, 0.016f, 1}},
        {"orange", {1, 0.65f, 0, 1}}};
    for (auto& [name, c] : named)
        if (v == name) {
            out = c;
            return true;
        }
    if (v.size() != 7 && v.size() != 9) return false;
    if (v[0] != '#') return false;
    // Alpha starts at 255, so six digits give an opaque colour.
    unsigned vals[4] = {0, 0, 0, 255};
    // Each round reads one pair of digits: in #0076FF, k = 1 reads "76", which is 118. Seven
    // characters give three rounds, nine give four.
    for (size_t k = 0; k * 2 + 1 < v.size(); ++k) {
        unsigned x = 0;
        for (size_t j = 1 + k * 2; j < 3 + k * 2; ++j) {
            char ch = v[j];
            int d = ch >= '0' && ch <= '9'   ? ch - '0'
                    : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                    : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                             : -1;
            if (d < 0) return false;
            x = x * 16 + static_cast<unsigned>(d);
        }
        vals[k] = x;
    }
    out = {vals[0] / 255.0f, vals[1] / 255.0f, vals[2] / 255.0f, vals[3] / 255.0f};
    return true;
}

// The glyphs of a text; recognised tags are consumed, anything else is text.
std::vector<Glyph> Parse(const std::string& text, bool rich, Color base) {
    std::vector<Glyph> out;
    // A stack of open colours; the base colour at the bottom is never popped, so back() is valid
    // even after a surplus closing tag.
    std::vector<Color> colors{base};
    size_t i = 0;
    while (i < text.size()) {
        if (rich && text[i] == '<') {
            size_t end = text.find('>', i);
            if (end != std::string::npos) {
                std::string tag = text.substr(i + 1, end - i - 1);
                Color c;
                bool known = true;
                if (tag.rfind("color=", 0) == 0 && ParseColor(tag.substr(6), c)) {
                    c.a *= base.a;
                    // Multiplied by the base colour, not by the enclosing tag's, so nested colours
                    // replace each other while the text's own tint and alpha still apply.
                    colors.push_back({c.r * base.r, c.g * base.g, c.b * base.b, c.a});
                } else if (tag == "/color") {
                    if (colors.size() > 1) colors.pop_back();
                } else if (!(tag == "b" || tag == "/b" || tag == "i" || tag == "/i" || tag.rfind("size=", 0) == 0 ||
                             tag == "/size")) {
                    known = false;
                }
                if (known) {
                    i = end + 1;
                    continue;
                }
            }
        }
        // An unclosed or unknown tag ends up here too: just its '<' is taken as a glyph and the
        // following characters are read as usual.
        uint32_t cp = NextCodepoint(text, i);
        out.push_back({cp, colors.back()});
    }
    return out;
}

// The range is half open, and once Lines returns, the width leaves out trailing spaces.
struct Line {
    size_t begin, end;  // glyph range
    float width;
};

// Breaks greedily in one pass, with x the width from start up to glyph i. With advances of 10 and
// maxWidth 50, "ab cdefg" overflows at e: "ab" is stored with width 20, c and d are measured again
// as 20, and the second line grows to 50. The result holds at least one line, even without glyphs.
std::vector<Line> Lines(const std::vector<Glyph>& glyphs, GlyphCache& cache, const Font* font, int size, bool wrap,
                        float maxWidth) {
    std::vector<Line> lines;
    size_t start = 0, lastSpace = SIZE_MAX;
    float x = 0, widthAtSpace = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        uint32_t cp = glyphs[i].cp;
        if (cp == '\n') {
            lines.push_back({start, i, x});
            start = i + 1;
            x = 0;
            lastSpace = SIZE_MAX;
            continue;
        }
        float adv = cache.Glyph(font, size, cp).advance;
        if (cp == ' ') {
            lastSpace = i;
            // The width before the space, so a line broken there does not count it.
            widthAtSpace = x;
        }
        // The test on i > start puts at least one glyph on a line, so a glyph wider than the box
        // makes no empty lines. A space never causes a break; it may hang over the edge.
        if (wrap && x + adv > maxWidth && i > start && cp != ' ') {
            if (lastSpace != SIZE_MAX && lastSpace > start) {
                lines.push_back({start, lastSpace, widthAtSpace});
                start = lastSpace + 1;
                x = 0;
                // Measures the part of the word that moves down; glyph i itself is added after the
                // break.
                for (size_t k = start; k < i; ++k) x += cache.Glyph(font, size, glyphs[k].cp).advance;
            } else {
                lines.push_back({start, i, x});
                start = i;
                x = 0;
            }
            // The remembered space now lies before the new line's start and must not be used
            // again.
            lastSpace = SIZE_MAX;
        }
        x += adv;
    }
    lines.push_back({start, glyphs.size(), x});
    // Trailing spaces do not count for alignment.
    for (Line& l : lines)
        while (l.end > l.begin && glyphs[l.end - 1].cp == ' ') {
            l.width -= cache.Glyph(font, size, ' ').advance;
            --l.end;
        }
    return lines;
}

}  // namespace

Texture* Text::mainTexture() const { return GlyphCache::Of(engine()).atlas().get(); }

// Parses the tags, breaks the lines, then places them downwards from the top, as y grows upwards.
// Nothing is emitted without a rectangle, text or a positive font size.
void Text::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    RectTransform* rt = rectTransform();
    if (!rt || text.empty() || fontSize <= 0) return;
    GlyphCache& cache = GlyphCache::Of(engine());
    const Font* f = font.get();
    Rect r = rt->rect();
    auto glyphs = Parse(text, supportRichText, color);
    auto lines = Lines(glyphs, cache, f, fontSize, horizontalOverflow == HorizontalWrapMode::Wrap, r.width);
    LineMetrics m = cache.Metrics(f, fontSize);
    float lineHeight = m.height * lineSpacing;
    // The alignment value is a cell in a grid of three columns: 5 gives column 2 and row 1, right
    // and middle.
    int col = static_cast<int>(alignment) % 3, row = static_cast<int>(alignment) / 3;
    size_t shown = lines.size();
    if (verticalOverflow == VerticalWrapMode::Truncate) {
        float room = r.height - (m.ascender - m.descender);
        // The first line needs ascender minus descender, each further one a line height. With a
        // height of 50, 20 for the first line and a line height of 15, 30 / 15 + 1 gives three
        // lines. The small addend keeps rounding errors from losing a line that just fits.
        shown = room < 0 ? 0 : std::min(lines.size(), static_cast<size_t>(std::floor(room / lineHeight + 1e-4f)) + 1);
    }
    float blockHeight = shown ? (m.ascender - m.descender) + lineHeight * static_cast<float>(shown - 1) : 0;
    float top = r.y + r.height;
    if (row == 1) top -= (r.height - blockHeight) * 0.5f;
    if (row == 2) top -= r.height - blockHeight;
    for (size_t li = 0; li < shown; ++li) {
        const Line& line = lines[li];
        float baseline = std::round(top - m.ascender - lineHeight * static_cast<float>(li));
        float x = r.x;
        if (col == 1) x += (r.width - line.width) * 0.5f;
        if (col == 2) x += r.width - line.width;
        x = std::round(x);
        for (size_t i = line.begin; i < line.end; ++i) {
            const GlyphInfo& g = cache.Glyph(f, fontSize, glyphs[i].cp);
            // A glyph without a picture makes no quad but still moves x on below.
            if (g.width > 0 && g.height > 0) {
                float x0 = x + g.bearingX, y1 = baseline + g.bearingY;
                float x1 = x0 + g.width, y0 = y1 - g.height;
                Color c = glyphs[i].color;
                UIVertex q[4] = {{{x0, y0, 0}, {g.u0, g.v0}, c},
                                 {{x0, y1, 0}, {g.u0, g.v1}, c},
                                 {{x1, y1, 0}, {g.u1, g.v1}, c},
                                 {{x1, y0, 0}, {g.u1, g.v0}, c}};
                vh.AddQuad(q);
            }
            x += g.advance;
        }
    }
}

// Measures without wrapping, so just newlines break lines. Lines never returns an empty list,
// which keeps size() - 1 from underflowing; empty text gives width 0 and the height of one line.
Vector2 Text::PreferredSize() {
    GlyphCache& cache = GlyphCache::Of(engine());
    auto glyphs = Parse(text, supportRichText, color);
    auto lines = Lines(glyphs, cache, font.get(), fontSize, false, 0);
    LineMetrics m = cache.Metrics(font.get(), fontSize);
    float w = 0;
    for (auto& l : lines) w = std::max(w, l.width);
    return {w, (m.ascender - m.descender) + m.height * lineSpacing * static_cast<float>(lines.size() - 1)};
}

}  // namespace vorn
