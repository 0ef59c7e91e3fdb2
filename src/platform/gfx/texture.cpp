#include "vorn/gfx/texture.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace vorn {

Texture2D::Texture2D(int width, int height)
    : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0) {}

bool Texture2D::LoadImage(const uint8_t* data, size_t size, bool markNonReadable) {
    DecodedImage img;
    if (!image::Decode(data, size, img)) return false;
    width_ = img.width;
    height_ = img.height;
    const size_t row = static_cast<size_t>(width_) * 4;
    pixels_.resize(row * static_cast<size_t>(height_));
    for (int y = 0; y < height_; ++y)
        std::memcpy(pixels_.data() + row * static_cast<size_t>(y),
                    img.rgba.data() + row * static_cast<size_t>(height_ - 1 - y), row);
    if (markNonReadable) readable_ = false;
    MarkChanged();
    return true;
}

const std::vector<uint8_t>& Texture2D::GetPixels32() const {
    static const std::vector<uint8_t> kEmpty;
    return readable_ ? pixels_ : kEmpty;
}

bool Texture2D::SetPixels32(std::vector<uint8_t> rgba) {
    if (!readable_ || rgba.size() != pixels_.size()) return false;
    pixels_ = std::move(rgba);
    MarkChanged();
    return true;
}

void Texture2D::Fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    for (size_t i = 0; i + 3 < pixels_.size(); i += 4) {
        pixels_[i] = r;
        pixels_[i + 1] = g;
        pixels_[i + 2] = b;
        pixels_[i + 3] = a;
    }
    MarkChanged();
}

namespace image {

bool IsPng(const uint8_t* data, size_t size) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return size >= 8 && std::memcmp(data, sig, 8) == 0;
}

bool IsJpeg(const uint8_t* data, size_t size) { return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF; }

namespace {

bool DecodePng(const uint8_t* data, size_t size, DecodedImage& out) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, size)) return false;
    if (img.width == 0 || img.height == 0 || uint64_t{img.width} * img.height > kMaxPixels) {
        png_image_free(&img);
        return false;
    }
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    out.width = static_cast<int>(img.width);
    out.height = static_cast<int>(img.height);
    out.rgba = std::move(buf);
    png_image_free(&img);
    return true;
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    uint8_t* pixels = nullptr;  // freed by the error path
    uint8_t* row = nullptr;
};

void JpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void JpegSilence(j_common_ptr) {}

// Plain C-style body: nothing with a destructor lives across the setjmp.
bool DecodeJpegInto(const uint8_t* data, size_t size, uint8_t** pixels, int* w, int* h) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.mgr.output_message = JpegSilence;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(err.pixels);
        std::free(err.row);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    bool ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK && cinfo.image_width > 0 && cinfo.image_height > 0 &&
              uint64_t{cinfo.image_width} * cinfo.image_height <= kMaxPixels;
    if (ok) {
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        ok = cinfo.output_components == 3;
    }
    const size_t width = cinfo.output_width, height = cinfo.output_height;
    if (ok) {
        err.pixels = static_cast<uint8_t*>(std::malloc(width * height * 4));
        err.row = static_cast<uint8_t*>(std::malloc(width * 3));
        ok = err.pixels && err.row;
    }
    while (ok && cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = err.row;
        size_t y = cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            ok = false;
            break;
        }
        uint8_t* dst = err.pixels + y * width * 4;
        for (size_t x = 0; x < width; ++x) {
            dst[x * 4] = err.row[x * 3];
            dst[x * 4 + 1] = err.row[x * 3 + 1];
            dst[x * 4 + 2] = err.row[x * 3 + 2];
            dst[x * 4 + 3] = 255;
        }
    }
    if (ok) jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::free(err.row);
    if (!ok) {
        std::free(err.pixels);
        return false;
    }
    *pixels = err.pixels;
    *w = static_cast<int>(width);
    *h = static_cast<int>(height);
    return true;
}

}  // namespace

bool Decode(const uint8_t* data, size_t size, DecodedImage& out) {
    if (!data || size == 0) return false;
    if (IsPng(data, size)) return DecodePng(data, size, out);
    if (IsJpeg(data, size)) {
        uint8_t* px = nullptr;
        int w = 0, h = 0;
        if (!DecodeJpegInto(data, size, &px, &w, &h)) return false;
        out.width = w;
        out.height = h;
        out.rgba.assign(px, px + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        std::free(px);
        return true;
    }
    return false;
}

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return {};
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(width);
    img.height = static_cast<png_uint_32>(height);
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

}  // namespace image

std::vector<uint8_t> EncodeToPNG(const Texture2D& texture) {
    if (!texture.isReadable() || texture.width() == 0) return {};
    const auto& px = texture.GetPixels32();
    const size_t row = static_cast<size_t>(texture.width()) * 4;
    std::vector<uint8_t> top(px.size());
    for (int y = 0; y < texture.height(); ++y)
        std::memcpy(top.data() + row * static_cast<size_t>(y),
                    px.data() + row * static_cast<size_t>(texture.height() - 1 - y), row);
    return image::EncodePng(texture.width(), texture.height(), top);
}

}  // namespace vorn
