// Util_Vorn's render-texture copies and fonts.
#include "vorn/assets/asset_bundle_manager_vorn.h"
#include "vorn/bundle/asset_bundle.h"
#include "vorn/common/util_vorn.h"
#include "vorn/core/fs.h"
#include "vorn/gfx/font.h"
#include "vorn/gfx/graphics.h"
#include "vorn/gfx/render_texture.h"

namespace vorn {

namespace {

// The fonts one engine has handed out.
struct FontCache {
    std::shared_ptr<Font> chinese;
    std::shared_ptr<Font> fallback;
};

// The default font's file: a font package that every host installs.
constexpr const char* kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace

// ReadPixels copies from the active render texture, so rt is made active first. Fractions of the
// rectangle's size are cut off. Afterwards no render texture is active, so a caller that had one
// set must set it again.
std::shared_ptr<Texture2D> Util_Vorn::RenderTextureToTexture2D(RenderTexture* rt, Rect rect) {
    if (!rt) return nullptr;
    auto tex = Texture2D::Create(static_cast<int>(rect.width), static_cast<int>(rect.height));
    RenderTexture::SetActive(rt);
    tex->ReadPixels(rect, 0, 0);
    tex->Apply();
    RenderTexture::SetActive(nullptr);
    return tex;
}

// Copies any texture by drawing it into a temporary render texture and reading that back.
std::shared_ptr<Texture2D> Util_Vorn::TextureToTexture2D(Texture* texture) {
    if (!texture) return nullptr;
    const int w = texture->width(), h = texture->height();
    // Remembered before the blit, so the caller's active target can be put back whatever the
    // drawing does to it.
    RenderTexture* previous = RenderTexture::active();
    auto tmp = RenderTexture::GetTemporary(w, h, 32);
    Graphics::Blit(texture, tmp.get());
    RenderTexture::SetActive(tmp.get());
    auto copy = Texture2D::Create(w, h);
    copy->ReadPixels({0, 0, static_cast<float>(w), static_cast<float>(h)}, 0, 0);
    copy->Apply();
    // The old target is restored before the release, so the temporary one is no longer active when
    // it is given back.
    RenderTexture::SetActive(previous);
    RenderTexture::ReleaseTemporary(tmp);
    return copy;
}

bool Util_Vorn::SaveRenderTexture(const std::string& filePath, RenderTexture* rt) {
    if (!rt) return false;
    auto tex = RenderTextureToTexture2D(rt, {0, 0, static_cast<float>(rt->width()), static_cast<float>(rt->height())});
    return WriteBytes(filePath, EncodeToPNG(*tex));
}

std::shared_ptr<Font> Util_Vorn::GetDefaultFont() {
    FontCache& cache = Engine::Current().State<FontCache>();
    if (!cache.fallback) {
        auto bytes = fs::ReadBytes(kDefaultFontFile);
        // An unreadable file still gives a font object, built from no bytes. It is cached too, so
        // the file is read and the warning logged once per engine.
        cache.fallback =
            std::make_shared<Font>("LegacyRuntime.ttf", bytes ? std::move(*bytes) : std::vector<uint8_t>{});
        // Moving the bytes out leaves the optional filled, so this still tells whether the read
        // succeeded.
        if (!bytes) Log::Warning(std::string("default font: cannot read ") + kDefaultFontFile);
    }
    return cache.fallback;
}

std::shared_ptr<Font> Util_Vorn::GetChineseFont() {
    FontCache& cache = Engine::Current().State<FontCache>();
    if (cache.chinese) return cache.chinese;
    auto* manager = AssetBundleManager_Vorn::Instance();
    const std::string url = "mainapp/mainapp_font.bndl";
    if (AssetBundle* bundle = manager->GetAssetBundle(url)) {
        if (auto font = bundle->LoadAssetShared<Font>("chineseFont")) {
            cache.chinese = font;
            return font;
        }
    } else {
        // Starts loading the bundle and answers with the default font for now; a later call finds
        // the bundle and switches to the Chinese font. Text set up before then has to ask again.
        manager->LoadAsset(url);
    }
    return GetDefaultFont();
}

}  // namespace vorn
