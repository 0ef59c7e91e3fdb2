#pragma once
// A 2D texture of 32-bit RGBA pixels. Rows are stored bottom row first (row 0
// is the bottom of the picture), as sprite rectangles count them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/core/export.h"
#include "vorn/core/math.h"
#include "vorn/core/object.h"

namespace vorn {

enum class TextureWrapMode { Repeat = 0, Clamp = 1, Mirror = 2, MirrorOnce = 3 };
enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };

// What a render device keeps for a texture (its GPU copy); made and read by the device only.
struct VORN_API GpuResource {
    virtual ~GpuResource() = default;
};

// Base of everything a material slot can hold: a picture (Texture2D) or a
// render target (RenderTexture).
class VORN_API Texture : public Object {
public:
    std::string name;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;
    FilterMode filterMode = FilterMode::Bilinear;

    virtual int width() const = 0;
    virtual int height() const = 0;
    // Counts the changes of the pixels or the size; the device uploads again when it moves.
    uint64_t revision() const { return revision_; }
    void MarkChanged() { ++revision_; }

    // The device's copy and the revision it holds (device use only).
    std::unique_ptr<GpuResource> gpu;
    uint64_t gpuRevision = 0;

private:
    uint64_t revision_ = 1;
};

class VORN_API Texture2D : public Texture {
public:
    // A texture of the given size, every pixel transparent black.
    Texture2D(int width, int height);
    static std::shared_ptr<Texture2D> Create(int width, int height) {
        return std::make_shared<Texture2D>(width, height);
    }

    int width() const override { return width_; }
    int height() const override { return height_; }
    // False once the pixels were marked no longer readable by the CPU.
    bool isReadable() const { return readable_; }

    // Replaces size and pixels with the decoded PNG or JPEG image. Bytes that
    // do not decode leave the texture as it was and give false.
    bool LoadImage(const uint8_t* data, size_t size, bool markNonReadable = false);
    bool LoadImage(const std::vector<uint8_t>& bytes, bool markNonReadable = false) {
        return LoadImage(bytes.data(), bytes.size(), markNonReadable);
    }
    // Hands the pixels to the device (uploaded before the next draw that uses
    // them). With makeNoLongerReadable the CPU copy is freed after that upload.
    void Apply(bool makeNoLongerReadable = false) {
        MarkChanged();
        if (makeNoLongerReadable) readable_ = false;
    }
    // Copies a rectangle of the active render target (pixels from its
    // bottom-left) to (destX, destY) of this texture; false when the texture
    // is not readable or nothing is drawn (the null device gives transparent pixels).
    bool ReadPixels(Rect source, int destX, int destY);

    // RGBA bytes, bottom row first; empty when the texture is not readable.
    const std::vector<uint8_t>& GetPixels32() const;
    // Writes all pixels (size must be width * height * 4); false when unreadable or mis-sized.
    bool SetPixels32(std::vector<uint8_t> rgba);
    // As SetPixels32, handing the previous pixels back in `rgba` (a producer of
    // frames reuses the buffer instead of allocating a new one each time).
    bool SwapPixels32(std::vector<uint8_t>& rgba);
    // The pixel store for drawing, whatever the readable flag says.
    const std::vector<uint8_t>& RenderPixels() const { return pixels_; }
    void Fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // After an upload of a non-readable texture, the device frees the CPU copy.
    void ReleasePixelsAfterUpload() {
        if (!readable_) std::vector<uint8_t>().swap(pixels_);
    }

private:
    int width_ = 0, height_ = 0;
    bool readable_ = true;
    std::vector<uint8_t> pixels_;
};

// Decoded image: RGBA bytes, top row first (file order).
struct VORN_API DecodedImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

namespace image {
// Upper bound on decoded pixels (width * height): larger pictures are refused.
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;
VORN_API bool IsPng(const uint8_t* data, size_t size);
VORN_API bool IsJpeg(const uint8_t* data, size_t size);
// Width and height of PNG or JPEG bytes, read from their header without decoding the
// pixels; false with a reason for anything else. A PNG must also hold its whole chunk
// sequence and enough compressed data for its size, so a cut file is refused here,
// before anything of its size is allocated.
VORN_API bool Probe(const uint8_t* data, size_t size, int& width, int& height, std::string* error = nullptr);
// PNG or JPEG bytes; false (with a reason) for anything that does not decode
// completely: a JPEG whose data ends early is a failure, not a grey picture.
VORN_API bool Decode(const uint8_t* data, size_t size, DecodedImage& out, std::string* error = nullptr);
// PNG bytes of an RGBA image given top row first; empty on failure.
VORN_API std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgbaTopFirst);
}  // namespace image

// PNG bytes of a readable texture; empty when it is not readable.
VORN_API std::vector<uint8_t> EncodeToPNG(const Texture2D& texture);

}  // namespace vorn
