// Sprite sheets ("TextureAtlas" descriptions) and the uncached direct texture
// and sprite loads of the resource manager.
#include <cerrno>
#include <cstdlib>
#include <pugixml.hpp>

#include "assets/safe_path.h"
#include "platform/core/format.h"
#include "vorn/assets/path_util.h"
#include "vorn/assets/res_manager_vorn.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/io/web_request.h"

namespace vorn {

namespace {

// A decimal number attribute; false when it is missing or not a number.
bool NumberAttr(const pugi::xml_node& n, const char* name, float& out) {
    // strtod skips leading blanks but stops at trailing ones, so the text is trimmed first: " 12 "
    // gives 12, while "12px" fails because end stops at the p. An attribute of blanks alone counts
    // as missing. out is written only on success.
    pugi::xml_attribute a = n.attribute(name);
    if (!a) return false;
    std::string s = a.value();
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    if (b == std::string::npos) return false;
    s = s.substr(b, e - b + 1);
    char* end = nullptr;
    // strtod sets errno on overflow but never clears it, so an old ERANGE would otherwise reject a
    // good number.
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || *end != '\0' || errno == ERANGE || !(v == v)) return false;
    out = static_cast<float>(v);
    return true;
}

}  // namespace

// Needs asset.texture to be set already, because the rectangles are measured against its height.
// Broken XML, another root element or no texture gives false; an atlas without child elements
// gives true and an empty sprite map.
bool ResManager_Vorn::ReadSpritesByXML(const std::string& text, Asset& asset) {
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) return false;
    pugi::xml_node atlas = doc.child("TextureAtlas");
    if (!atlas) return false;
    asset.sprites.clear();
    if (!asset.texture) return false;
    const float h = static_cast<float>(asset.texture->height());
    for (pugi::xml_node child = atlas.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        std::string name = child.attribute("name").value();
        // Slashes become underscores in the map key as well as in the sprite's name: "ui/ok" has
        // to be looked up as "ui_ok".
        for (auto& c : name)
            if (c == '/') c = '_';
        float x = 0, y = 0, w = 0, ht = 0;
        if (!NumberAttr(child, "x", x) || !NumberAttr(child, "y", y) || !NumberAttr(child, "width", w) ||
            !NumberAttr(child, "height", ht)) {
            // Sprites cut so far are dropped with the failed sheet.
            if (Engine* e = Engine::CurrentOrNull())
                for (auto& [n, s] : asset.sprites) e->DestroyImmediate(s.get());
            asset.sprites.clear();
            return false;
        }
        // The sheet counts y from the top edge and the sprite rectangle from the bottom, so y is
        // flipped. With a texture 256 high, y = 10 and height = 50 give 256 - 50 - 10 = 196.
        auto s = vorn::Sprite::Create(asset.texture, {x, h - ht - y, w, ht}, {0.5f, 0.5f}, 100, 1, asset.meshType);
        // A rectangle that yields no sprite costs only that entry, whereas an unreadable number
        // above fails the whole sheet.
        if (!s) {
            Log::Warning("ResManager>>>>> sprite outside its sheet:" + name + " in " + asset.url);
            continue;
        }
        s->name = name;
        asset.sprites[name] = std::move(s);
    }
    return true;
}

// text and asset are taken by value because the coroutine suspends at co_await and would outlive
// references to the caller's variables. Each path ends in HandleLoadedAsset or HandleAssetFail.
Task ResManager_Vorn::LoadingSpritesByXML(std::string text, AssetPtr asset, AssetCallback onSuccess,
                                          AssetCallback onFail) {
    // The image sits beside the description under the same name: "ui/icons.xml" leads to
    // "ui/icons.png". A url without ".xml" just gets ".png" appended.
    std::string image = asset->url;
    size_t dot = image.rfind(".xml");
    if (dot != std::string::npos) image = image.substr(0, dot);
    image += ".png";
    std::string p = GetPath(*asset) + image;
    std::vector<uint8_t> bytes;
    bool reversed = false;
    // Shared by the direct read and the web request. It captures the coroutine's locals by
    // reference, so it must be called only while this coroutine is running. The texture has to be
    // stored in the asset before ReadSpritesByXML cuts sprites from it.
    auto finish = [&](std::vector<uint8_t>& data, bool rev) {
        auto tex = vorn::Texture2D::Create(2, 2);
        tex->wrapMode = TextureWrapMode::Clamp;
        if (rev) ReverseBytes(data);
        if (!tex->LoadImage(data, asset->textureReadonly)) {
            DebugWarn("ResManager>>>>> image does not decode:" + image);
            HandleAssetFail(asset, onFail);
            return;
        }
        asset->texture = std::move(tex);
        if (ReadSpritesByXML(text, *asset))
            HandleLoadedAsset(asset, onSuccess);
        else
            HandleAssetFail(asset, onFail);
    };
    // When this read succeeds, no web request is made.
    if (ReadPreferred(p, !priorityLoadEncrypted, bytes, reversed)) {
        finish(bytes, reversed);
        co_return;
    }
    p = GetPath(*asset) + image;
    // rev follows the variant being requested: the ".txt" file holds reversed bytes, the plain one
    // does not. With priorityLoadEncrypted set, "icons.png.txt" is tried first with rev true, then
    // "icons.png" with rev false; otherwise the order is swapped.
    bool rev = priorityLoadEncrypted;
    auto req = WebRequest::Get(priorityLoadEncrypted ? p + ".txt" : p);
    req->Send(&engine());
    co_await req;
    if (!req->error().empty()) {
        req->Dispose();
        rev = !priorityLoadEncrypted;
        req = WebRequest::Get(priorityLoadEncrypted ? p : p + ".txt");
        req->Send(&engine());
        co_await req;
    }
    if (!req->error().empty()) {
        HandleAssetFail(asset, onFail);
    } else {
        // finish may reverse the bytes in place, so it works on a copy and not on the request's
        // buffer.
        std::vector<uint8_t> data = req->data();
        finish(data, rev);
    }
    req->Dispose();
}

// The unnamed bool has no effect. The path check covers the search path and url joined together,
// since that is what gets appended to the root. A rejected path calls onFail before this method
// returns; other outcomes arrive through TextureRequest.
void ResManager_Vorn::LoadTexture2DFromStreamingAsset(const std::string& url, TextureCallback onSuccess, bool,
                                                      bool readOnly, UrlCallback onFail, bool useSearchPath) {
    const std::string s = useSearchPath ? searchPath : "";
    if (!IsSafeRelativePath(s + url)) {
        Log::Warning("ResManager>>>>> invalid path:" + url);
        if (onFail) onFail(url);
        return;
    }
    const std::string persistent = PathUtil::persistentFolder() + "/" + s + url;
    // Either variant in the persistent folder, plain or ".txt", is enough to pick that root over
    // the streaming assets. The root is joined without a separator, so it has to end in one.
    const std::string root = fs::Exists(persistent) || fs::Exists(persistent + ".txt") ? PathUtil::persistentDataPath()
                                                                                       : PathUtil::streamingAssetPath();
    StartTask(TextureRequest(root + s + url, std::move(onSuccess), readOnly, std::move(onFail)));
}

// Tries the preferred variant and then the other one, keeping reversed in step with the file that
// answered. onFail receives the full url built by the caller, not the relative one.
Task ResManager_Vorn::TextureRequest(std::string url, TextureCallback onSuccess, bool readOnly, UrlCallback onFail) {
    bool reversed = priorityLoadEncrypted;
    auto req = WebRequest::Get(priorityLoadEncrypted ? url + ".txt" : url);
    req->Send(&engine());
    co_await req;
    if (!req->error().empty()) {
        req->Dispose();
        reversed = !priorityLoadEncrypted;
        req = WebRequest::Get(priorityLoadEncrypted ? url : url + ".txt");
        req->Send(&engine());
        co_await req;
        if (!req->error().empty()) {
            req->Dispose();
            DebugWarn("ResManager>>>>> LoadTexture2DFromStreamingAsset Fail:" + url);
            if (onFail) onFail(url);
            co_return;
        }
    }
    // GetTexture: build the texture from the answer and deliver it.
    if (onSuccess) {
        auto tex = vorn::Texture2D::Create(2, 2);
        tex->wrapMode = TextureWrapMode::Clamp;
        // The bytes are copied out before Dispose, and the copy can then be reversed in place.
        std::vector<uint8_t> data = req->data();
        if (reversed) ReverseBytes(data);
        req->Dispose();
        if (!tex->LoadImage(data, readOnly)) {
            DebugWarn("ResManager>>>>> LoadTexture2DFromStreamingAsset Fail:" + url + " (not a PNG or JPEG image)");
            if (onFail) onFail(url);
            co_return;
        }
        tex->Apply(readOnly);
        onSuccess(tex);
        co_return;
    }
    req->Dispose();
}

// Wraps the finished texture in one sprite covering its full size. The texture is requested with
// readOnly false, and isAsyncInIOS lands in the parameter that LoadTexture2DFromStreamingAsset
// ignores. The lambda is never an empty callback, so the texture is decoded even when onSuccess is
// empty.
void ResManager_Vorn::LoadSpriteFromStreamingAsset(const std::string& url, SpriteCallback onSuccess, Vector2 pivot,
                                                   bool isAsyncInIOS, UrlCallback onFail, bool useSearchPath,
                                                   SpriteMeshType meshType) {
    LoadTexture2DFromStreamingAsset(
        url,
        [onSuccess, pivot, meshType](std::shared_ptr<vorn::Texture2D> tex) {
            auto s =
                vorn::Sprite::Create(tex, {0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())},
                                     pivot, 100, 0, meshType);
            if (onSuccess) onSuccess(s);
        },
        isAsyncInIOS, false, std::move(onFail), useSearchPath);
}

}  // namespace vorn
