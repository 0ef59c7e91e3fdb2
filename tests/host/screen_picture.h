#pragma once
// A screenshot of vorn-host read back for pixel checks: colours at screen
// points (from the top left, as the PNG stores them) and a tolerant compare.
#include <array>
#include <cstdlib>
#include <string>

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

}  // namespace vorn::test
