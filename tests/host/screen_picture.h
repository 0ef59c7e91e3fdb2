#pragma once
// A screenshot of vorn-host read back for pixel checks: colours at screen
// points (from the top left, as the PNG stores them) and a tolerant compare.
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "vorn/core/fs.h"
#include "vorn/gfx/texture.h"

namespace vorn::test {

struct Picture {
    DecodedImage img;
    std::array<int, 3> At(int x, int y) const {
        size_t i = (static_cast<size_t>(y) * img.width + x) * 4;
        return {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]};
    }
};

inline Picture LoadPicture(const std::string& path) {
    Picture p;
    auto bytes = fs::ReadBytes(path);
    if (bytes) image::Decode(bytes->data(), bytes->size(), p.img);
    return p;
}

inline bool Near(std::array<int, 3> a, std::array<int, 3> b, int tol) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tol) return false;
    return true;
}

// The pictures in docs/img are the tests' own: with VORN_DOC_IMAGES set to a folder, a screenshot
// that the docs show is written there under its docs name, whole or cut to x, y, w, h.
inline void KeepForDocs(const Picture& shot, const std::string& name, int x = 0, int y = 0, int w = 0, int h = 0) {
    const char* dir = std::getenv("VORN_DOC_IMAGES");
    if (!dir || !*dir || shot.img.width == 0) return;
    if (w == 0) w = shot.img.width, h = shot.img.height;
    std::vector<uint8_t> rgba;
    rgba.reserve(static_cast<size_t>(w) * h * 4);
    for (int row = y; row < y + h; ++row) {
        auto from = shot.img.rgba.begin() + (static_cast<ptrdiff_t>(row) * shot.img.width + x) * 4;
        rgba.insert(rgba.end(), from, from + static_cast<ptrdiff_t>(w) * 4);
    }
    std::vector<uint8_t> png = image::EncodePng(w, h, rgba);
    fs::WriteAtomic(std::string(dir) + "/" + name, png.data(), png.size());
}

}  // namespace vorn::test
