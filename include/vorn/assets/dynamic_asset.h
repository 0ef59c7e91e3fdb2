#pragma once
// Shows a picture loaded at run time through the resource manager: a single
// sprite, or a frame of a sprite sheet, on the object's UI image or sprite
// renderer, or its texture in a material slot.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vorn/assets/res_manager_vorn.h"
#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/multicast.h"
#include "vorn/gfx/material.h"

namespace vorn {

class Image;

class VORN_API DynamicAsset : public Component {
public:
    bool autoLoad = false;
    bool textureReadonly = true;
    bool replaceMatTexture = false;
    std::shared_ptr<Material> material;
    std::string nameId = "_MainTex";
    bool restoreOnDisable = false;
    std::shared_ptr<Texture2D> prevTex;
    bool cacheAsset = false;
    bool autoDisposeAsset = false;
    Multicast<> onInited;

    std::string url() const;
    void set_url(const std::string& value);
    const std::string& frameName() const { return _frameName; }
    void set_frameName(const std::string& value);
    const AssetPtr& asset() const { return _asset; }
    static Sprite* transparentSprite();

    virtual void LoadSprite();
    virtual void ShowSprite();
    virtual void RemoveSprite(bool disposeAsset = false);

    static AssetPtr CreateAsset(const std::string& url, bool textureReadonly = true);
    static void Init(const std::vector<DynamicAsset*>& components, std::function<void()> onInited,
                     std::function<void(float)> onProgress = nullptr);

protected:
    void Awake() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    std::string Normalise(const std::string& path) const;
    void Apply(AssetPtr a);

    std::string _url;
    std::string _frameName;
    Image* m_Image = nullptr;
    Ref<Image> imageRef_;
    AssetPtr _asset;
    bool _started = false;
};

}  // namespace vorn
