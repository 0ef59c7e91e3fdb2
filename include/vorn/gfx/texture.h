#pragma once
// A 2D texture of 32-bit RGBA pixels. Rows are stored bottom row first (row 0
// is the bottom of the picture), as sprite rectangles count them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/core/export.h"
#include "vorn/core/object.h"

namespace vorn {

enum class TextureWrapMode { Repeat = 0, Clamp = 1, Mirror = 2, MirrorOnce = 3 };
enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };

class VORN_API Texture2D : public Object {
public:
    // A texture of the given size, every pixel transparent black.
    Texture2D(int width, int height);
    static std::shared_ptr<Texture2D> Create(int width, int height) { return std::make_shared<Texture2D>(width, height); }

    std::string name;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;
    FilterMode filterMode = FilterMode::Bilinear;

    int width() const { return width_; }
    int height() const { return height_; }
    // False once the pixels were marked no longer readable by the CPU.
    bool isReadable() const { return readable_; }

    // Replaces size and pixels with the decoded PNG or JPEG image. Bytes that
    // do not decode leave the texture as it was and give false.
    bool LoadImage(const uint8_t* data, size_t size, bool markNonReadable = false);
    bool LoadImage(const std::vector<uint8_t>& bytes, bool markNonReadable = false) {
        return LoadImage(bytes.data(), bytes.size(), markNonReadable);
    }
    // Marks the pixels unreadable from now on (they stay on the "GPU" side for drawing).
    void Apply(bool makeNoLongerReadable = false) {
        if (makeNoLongerReadable) readable_ = false;
    }

    // RGBA bytes, bottom row first; empty when the texture is not readable.
    const std::vector<uint8_t>& GetPixels32() const;
    // Writes all pixels (size must be width * height * 4); false when unreadable or mis-sized.
    bool SetPixels32(std::vector<uint8_t> rgba);
    // The pixel store for drawing, whatever the readable flag says.
    const std::vector<uint8_t>& RenderPixels() const { return pixels_; }
    void Fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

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
// PNG or JPEG bytes; false for anything that does not decode completely.
VORN_API bool Decode(const uint8_t* data, size_t size, DecodedImage& out);
// PNG bytes of an RGBA image given top row first; empty on failure.
VORN_API std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgbaTopFirst);
}  // namespace image

// PNG bytes of a readable texture; empty when it is not readable.
VORN_API std::vector<uint8_t> EncodeToPNG(const Texture2D& texture);

}  // namespace vorn
