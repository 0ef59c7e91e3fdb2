/*
 * Holds RGBA pixels for a texture and converts between them and PNG or JPEG bytes. Textures keep
 * the bottom row first while the image functions work with the top row first, so loading and
 * EncodeToPNG both turn the rows over. Decoding picks the format from the leading bytes, checks
 * the announced size against the pixel limit before the full picture is allocated, and writes its
 * output only after the whole picture has succeeded. JPEG errors leave the library through
 * longjmp, which is why that part is written with plain pointers and hands its buffer back by
 * malloc.
 */
#include "vorn/gfx/texture.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace vorn {

// The buffer size is computed from the clamped members, not the arguments, so width_ and height_
// must stay declared before pixels_. A negative side becomes 0 and gives an empty buffer;
// otherwise the pixels start as transparent black.
Texture2D::Texture2D(int width, int height)
    : width_(width > 0 ? width : 0),
      height_(height > 0 ? height : 0),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0) {}

// Decodes into a temporary first, so a failed load leaves the old size, pixels and readability as
// they were.
bool Texture2D::LoadImage(const uint8_t* data, size_t size, bool markNonReadable) {
    DecodedImage img;
    if (!image::Decode(data, size, img)) return false;
    width_ = img.width;
    height_ = img.height;
    const size_t row = static_cast<size_t>(width_) * 4;
    pixels_.resize(row * static_cast<size_t>(height_));
    // Turns the rows over: with height 3, texture row 0 takes decoded row 2, row 1 takes row 1 and
    // row 2 takes row 0.
    for (int y = 0; y < height_; ++y)
        std::memcpy(pixels_.data() + row * static_cast<size_t>(y),
                    img.rgba.data() + row * static_cast<size_t>(height_ - 1 - y), row);
    // The pixels stay in memory and are merely withheld from the readers and setters below.
    // Passing false does not make an unreadable texture readable again.
    if (markNonReadable) readable_ = false;
    MarkChanged();
    return true;
}

// Returns a reference to the live buffer, so a later load, set, swap or fill shows through it. The
// empty vector is static because the reference must outlive the call.
const std::vector<uint8_t>& Texture2D::GetPixels32() const {
    static const std::vector<uint8_t> kEmpty;
    return readable_ ? pixels_ : kEmpty;
}

// The new buffer must match the current byte count exactly, as the size of the texture cannot
// change here. On refusal the caller's data, passed by value, is dropped.
bool Texture2D::SetPixels32(std::vector<uint8_t> rgba) {
    if (!readable_ || rgba.size() != pixels_.size()) return false;
    pixels_ = std::move(rgba);
    MarkChanged();
    return true;
}

// On success the caller receives the previous pixels in its own vector, so two buffers can be
// exchanged repeatedly without allocating. On refusal the vector is untouched.
bool Texture2D::SwapPixels32(std::vector<uint8_t>& rgba) {
    if (!readable_ || rgba.size() != pixels_.size()) return false;
    pixels_.swap(rgba);
    MarkChanged();
    return true;
}

void Texture2D::Fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // Testing i + 3 rather than subtracting from the size keeps an empty buffer from wrapping
    // around to a huge bound.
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
    // The length is tested first so that the comparison cannot read past a short buffer.
    return size >= 8 && std::memcmp(data, sig, 8) == 0;
}

bool IsJpeg(const uint8_t* data, size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

namespace {

uint32_t Be32(const uint8_t* p) {
    // Each byte is widened to unsigned before shifting, so a high bit in the first one does not
    // land in a sign bit. Bytes 00 00 01 2C give 256 + 44 = 300.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

std::string SizeText(uint64_t w, uint64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

// Walks the chunks of a PNG: its header must come first, its IEND must be there and
// its compressed data must be able to hold the picture (deflate expands at most about
// 1032 times), so a cut or lying file is refused before its size is allocated.
bool ProbePng(const uint8_t* data, size_t size, int& width, int& height, std::string& error) {
    // Starts behind the 8-byte signature. The caller must have checked it with IsPng, since size -
    // pos below would wrap for shorter data.
    size_t pos = 8;
    uint32_t w = 0, h = 0;
    unsigned bits = 0, colourType = 0;
    uint64_t compressed = 0;
    bool header = false;
    for (;;) {
        // A chunk takes at least 12 bytes: 4 of length, 4 of type and 4 of checksum.
        if (size - pos < 12) {
            error = "PNG cut short (no IEND chunk)";
            return false;
        }
        const uint32_t len = Be32(data + pos);
        const uint8_t* type = data + pos + 4;
        // Written as a subtraction so that a huge length cannot overflow. Passing it keeps pos at
        // or below size after the advance, which the unsigned test at the top of the loop depends
        // on.
        if (len > 0x7fffffffu || len > size - pos - 12) {
            error = "PNG cut short (a chunk runs past the end of the data)";
            return false;
        }
        if (!header) {
            if (std::memcmp(type, "IHDR", 4) != 0 || len != 13) {
                error = "PNG without its IHDR header";
                return false;
            }
            // The length of 13 was just checked and the chunk lies inside the data, so these fixed
            // offsets can be read. Width and height come first, then one byte each for bit depth
            // and colour type.
            w = Be32(data + pos + 8);
            h = Be32(data + pos + 12);
            bits = data[pos + 16];
            colourType = data[pos + 17];
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            compressed += len;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        pos += 12 + size_t{len};
    }
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) {
        error = "PNG of " + SizeText(w, h) + " pixels";
        return false;
    }
    if (uint64_t{w} * h > kMaxPixels) {
        error = "PNG of " + SizeText(w, h) + " pixels, more than " + std::to_string(kMaxPixels);
        return false;
    }
    // Indexed by PNG colour type: grey 1, RGB 3, palette 1, grey with alpha 2, RGBA 4. Types 1 and
    // 5 do not exist and map to 0, which is refused.
    static const unsigned kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const unsigned channels = colourType < 7 ? kChannels[colourType] : 0;
    if (channels == 0 || bits == 0 || bits > 16) {
        error = "PNG with colour type " + std::to_string(colourType) + " and " + std::to_string(bits) + " bits";
        return false;
    }
    // Rows are rounded up to whole bytes. A 100 x 50 RGBA picture of 8 bits needs 400 * 50 = 20000
    // bytes; 10 compressed bytes allow 10 * 1032 + 1024 = 11344 and are refused, while 19 allow
    // 20632 and pass.
    const uint64_t needed = (uint64_t{w} * bits * channels + 7) / 8 * h;
    if (needed > compressed * 1032 + 1024) {
        error = "PNG cut short: " + std::to_string(compressed) + " bytes of image data cannot hold " + SizeText(w, h) +
                " pixels";
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool DecodePng(const uint8_t* data, size_t size, DecodedImage& out, std::string& error) {
    int w = 0, h = 0;
    if (!ProbePng(data, size, w, h, error)) return false;
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, size)) {
        error = std::string("PNG does not decode: ") + img.message;
        png_image_free(&img);
        return false;
    }
    // Must be set between the two read calls: it makes libpng convert whatever the file holds to
    // 8-bit RGBA, and PNG_IMAGE_SIZE depends on it.
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    // A row stride of 0 means tightly packed rows, top row first, matching the size allocated
    // above.
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) {
        error = std::string("PNG does not decode: ") + img.message;
        png_image_free(&img);
        return false;
    }
    out.width = static_cast<int>(img.width);
    out.height = static_cast<int>(img.height);
    out.rgba = std::move(buf);
    png_image_free(&img);
    return true;
}

// mgr must remain the first member, because JpegFail turns the library's pointer to it back into a
// pointer to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    uint8_t* pixels = nullptr;  // freed by the error path
    uint8_t* row = nullptr;
};

// Replaces the library's default handler, which would exit the process. It must not return, so it
// saves the text and jumps to the setjmp of the running function.
void JpegFail(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}
// Warnings are silent, except that data ending early (the file, or the compressed
// data before a marker) is a failure: the decoder would otherwise fill the rest of the
// picture with grey.
void JpegMessage(j_common_ptr cinfo, int level) {
    const int code = cinfo->err->msg_code;
    if (level == -1 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) JpegFail(cinfo);
}
void JpegSilence(j_common_ptr) {}

void JpegSetup(jpeg_decompress_struct& cinfo, JpegError& err) {
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.mgr.emit_message = JpegMessage;
    err.mgr.output_message = JpegSilence;
}

// Plain C-style bodies: nothing with a destructor lives across the setjmp.
bool JpegSize(const uint8_t* data, size_t size, int* w, int* h, char* message) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    // The handlers go in before anything else because creating the decompressor can already report
    // an error through them.
    JpegSetup(cinfo, err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::memcpy(message, err.message, JMSG_LENGTH_MAX);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    bool ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
    *w = ok ? static_cast<int>(cinfo.image_width) : 0;
    *h = ok ? static_cast<int>(cinfo.image_height) : 0;
    jpeg_destroy_decompress(&cinfo);
    if (!ok) std::snprintf(message, JMSG_LENGTH_MAX, "no JPEG header");
    return ok;
}

// Rows are allocated as they arrive, so data that ends early fails before the whole
// picture's size is held.
bool DecodeJpegInto(const uint8_t* data, size_t size, uint8_t** pixels, int* w, int* h, char* message) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    JpegSetup(cinfo, err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(err.pixels);
        std::free(err.row);
        std::memcpy(message, err.message, JMSG_LENGTH_MAX);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // The decoder's own memory (a progressive picture holds all its coefficients) stays
    // within the bound of one picture's pixels; beyond it the decode fails.
    cinfo.mem->max_memory_to_use = static_cast<long>(kMaxPixels * 4);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    bool ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK && cinfo.image_width > 0 && cinfo.image_height > 0 &&
              uint64_t{cinfo.image_width} * cinfo.image_height <= kMaxPixels;
    if (!ok) std::snprintf(message, JMSG_LENGTH_MAX, "JPEG of %u x %u pixels", cinfo.image_width, cinfo.image_height);
    if (ok) {
        // Has to come after the header is read, which sets the default, and before decompression
        // starts. Colours the library cannot turn into RGB end in JpegFail.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        ok = cinfo.output_components == 3;
        if (!ok) std::snprintf(message, JMSG_LENGTH_MAX, "JPEG with %d colour components", cinfo.output_components);
    }
    // The output size is filled in by jpeg_start_decompress; if that was not reached, ok is false
    // and the loop below does not run.
    const size_t width = cinfo.output_width, height = cinfo.output_height;
    size_t rowsHeld = 0;
    if (ok) {
        err.row = static_cast<uint8_t*>(std::malloc(width * 3));
        ok = err.row != nullptr;
    }
    while (ok && cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = err.row;
        size_t y = cinfo.output_scanline;
        if (y == rowsHeld) {
            // Capacity doubles from 64 rows and is capped at the height: a picture of 300 rows
            // grows through 64, 128, 256 and 300.
            size_t more = rowsHeld == 0 ? 64 : rowsHeld * 2;
            if (more > height) more = height;
            // The result goes to a separate pointer because a failed realloc leaves the old block
            // allocated, and it still has to be freed at the end.
            auto* grown = static_cast<uint8_t*>(std::realloc(err.pixels, more * width * 4));
            if (!grown) {
                ok = false;
                std::snprintf(message, JMSG_LENGTH_MAX, "out of memory");
                break;
            }
            err.pixels = grown;
            rowsHeld = more;
        }
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            ok = false;
            std::snprintf(message, JMSG_LENGTH_MAX, "JPEG data ends early");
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
    // This can still fail, as it reads on to the end marker, so err.pixels must still be owned by
    // err here for the setjmp branch to free it.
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

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

// Finds the size without decoding pixels: a PNG has its chunks walked, a JPEG only its header
// read. The error pointer may be null.
bool Probe(const uint8_t* data, size_t size, int& width, int& height, std::string* error) {
    if (!data || size == 0 || (!IsPng(data, size) && !IsJpeg(data, size))) {
        SetError(error, "not a PNG or JPEG image");
        return false;
    }
    if (IsPng(data, size)) {
        std::string why;
        if (ProbePng(data, size, width, height, why)) return true;
        SetError(error, why);
        return false;
    }
    char message[JMSG_LENGTH_MAX] = {};
    if (!JpegSize(data, size, &width, &height, message)) {
        SetError(error, std::string("JPEG header does not decode: ") + message);
        return false;
    }
    return true;
}

bool Decode(const uint8_t* data, size_t size, DecodedImage& out, std::string* error) {
    if (!data || size == 0 || (!IsPng(data, size) && !IsJpeg(data, size))) {
        SetError(error, "not a PNG or JPEG image");
        return false;
    }
    if (IsPng(data, size)) {
        std::string why;
        if (DecodePng(data, size, out, why)) return true;
        SetError(error, why);
        return false;
    }
    uint8_t* px = nullptr;
    int w = 0, h = 0;
    char message[JMSG_LENGTH_MAX] = {};
    // On success px is malloc memory that now belongs to this function; on failure it was already
    // freed and px stays null.
    if (!DecodeJpegInto(data, size, &px, &w, &h, message)) {
        SetError(error, std::string("JPEG does not decode: ") + message);
        return false;
    }
    out.width = w;
    out.height = h;
    out.rgba.assign(px, px + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    std::free(px);
    return true;
}

// Expects tightly packed rows with the top one first; 2 x 3 pixels must come as exactly 24 bytes.
// Bad sizes and encoder failures both give an empty vector.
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
    // With no buffer this call only works out the size needed; the second call writes the data and
    // sets size to the bytes used.
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

}  // namespace image

// Copies the rows in reverse order because a PNG starts at the top. An unreadable or empty texture
// gives an empty result.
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
