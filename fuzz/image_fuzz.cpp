// PNG and JPEG decoding of untrusted bytes.
#include <cstddef>
#include <cstdint>

#include "vorn/gfx/texture.h"

// Traps when a decoded picture's buffer is not width * height * 4 bytes; pictures up to 64 by 64
// are also encoded back to PNG.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn::DecodedImage img;
    if (vorn::image::Decode(data, size, img)) {
        if (img.rgba.size() != static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 4) __builtin_trap();
        if (img.width <= 64 && img.height <= 64) (void)vorn::image::EncodePng(img.width, img.height, img.rgba);
    }
    return 0;
}
