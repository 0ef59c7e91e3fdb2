#pragma once
// The stroke machinery the painters share: stamped and vector segments drawn
// into the active target under its pixel projection, the palette colour cycle,
// the pen blend codes of the erase state, and the overlap test.
#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/core/math.h"

namespace vorn {

class Material;
class RenderTexture;
class Texture;

namespace paint {

// Strict overlap of two rectangles (touching edges do not overlap).
bool Overlaps(const Rect& a, const Rect& b);

// Stamps of `stamp` (its size times brushScale) from p towards c every
// drawLerpDamp x its smaller side, c itself excluded; with a clip rectangle,
// only stamps that overlap it. All stamps of the segment go in one batch.
// Returns the number of stamps drawn.
int64_t StampedSegment(const Material* pen, const Texture* stamp, float brushScale, float drawLerpDamp, Vector3 p,
                       Vector3 c, const Rect* clip);

// A round-capped band of radius r from p to c in the pen colour: 33 groups of
// six strip vertices and one quad. With a clip rectangle, drawn only when the
// square (c - r, side r) overlaps it.
void VectorSegment(const Material* pen, float r, Color colour, Vector3 p, Vector3 c, const Rect* clip);

// One step of the palette cycle; a palette of fewer than two colours leaves the pen as it is.
void AdvanceColourCycle(const std::vector<Color>& palette, float rate, float deltaTime, Color& pen, int32_t& index,
                        float& time);

enum class PenKind { Lines, None, Scribble };
// "_Cutoff" 0, then the blend codes of the erase state (and "_FactorA" for lines when asked).
void ApplyEraseBlend(Material& pen, bool erase, PenKind kind, bool setFactorA);

// A canvas render texture: RGBA, no depth, bilinear, mipmaps as asked.
std::shared_ptr<RenderTexture> NewCanvas(int width, int height, bool mipmap);
// "_SourceTex" on the second canvas material when there is one, else on the first.
void BindSource(Material* canvas, Material* canvas2, const std::shared_ptr<Texture>& source);
// The overlay set-up of the canvas and mesh painters: the first canvas shows rt,
// the second reveals the source through rt2 (made and cleared when missing);
// the pen blends with source alpha, the second canvas replaces.
void SetUpOverlay(Material& pen, Material& canvas, Material& canvas2, const std::shared_ptr<Texture>& source,
                  std::shared_ptr<RenderTexture>& rt, std::shared_ptr<RenderTexture>& rt2, int width, int height,
                  bool mipmap);

// Clears `rt` (colour and depth) and leaves no target active.
void ClearTarget(RenderTexture* rt, Color c);
// Draws all of `rt` over all of `other` through `mat` (the pixel projection of rt's size).
void CopyOver(RenderTexture* rt, RenderTexture* other, const Material* mat);

// Saves the matrices, makes `rt` the target under a pixel projection of
// width x height (y down), and undoes both when it goes.
class PixelTarget {
public:
    PixelTarget(RenderTexture* rt, float width, float height);
    ~PixelTarget();
    PixelTarget(const PixelTarget&) = delete;
    PixelTarget& operator=(const PixelTarget&) = delete;
};

}  // namespace paint
}  // namespace vorn
