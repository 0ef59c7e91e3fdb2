// The null render device: draws nothing and reads back transparent pixels.
// It serves `--render none`, hosts without EGL and engines that never draw,
// so immediate drawing and read-backs work everywhere without a GPU.
#include "vorn/gfx/render_device.h"

namespace vorn {
namespace {

class NullDevice : public RenderDevice {
public:
    NullDevice(int w, int h) : width_(w), height_(h) {}
    const char* name() const override { return "null"; }
    bool isNull() const override { return true; }
    int screenWidth() const override { return width_; }
    int screenHeight() const override { return height_; }
    bool ResizeScreen(int w, int h) override {
        if (w <= 0 || h <= 0) return false;
        width_ = w;
        height_ = h;
        return true;
    }
    void SetTarget(RenderTexture*) override {}
    void SetViewport(Rect) override {}
    void Clear(bool, bool, Color) override {}
    void Draw(const DrawCommand&) override {}
    bool ReadPixels(Rect src, Texture2D& dest, int dx, int dy) override {
        if (!dest.isReadable()) return false;
        std::vector<uint8_t> px = dest.GetPixels32();
        for (int y = 0; y < static_cast<int>(src.height); ++y)
            for (int x = 0; x < static_cast<int>(src.width); ++x) {
                int tx = dx + x, ty = dy + y;
                if (tx < 0 || ty < 0 || tx >= dest.width() || ty >= dest.height()) continue;
                std::fill_n(px.begin() + (static_cast<ptrdiff_t>(ty) * dest.width() + tx) * 4, 4, uint8_t{0});
            }
        return dest.SetPixels32(std::move(px));
    }

private:
    int width_, height_;
};

}  // namespace

std::shared_ptr<RenderDevice> CreateNullRenderDeviceImpl(int w, int h) { return std::make_shared<NullDevice>(w, h); }

}  // namespace vorn
