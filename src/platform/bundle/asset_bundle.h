#pragma once
// A loaded bundle file: named assets of typed kinds. (First form: assets are
// added in memory; loading from bundle bytes comes with the bundle format.)
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/object.h"

namespace vorn {

class AssetBundle : public Object {
public:
    explicit AssetBundle(std::string name) : name(std::move(name)) {}
    std::string name;

    // The asset of that name and type, or null.
    template <class T>
    T* LoadAsset(const std::string& assetName) const {
        auto it = assets_.find(assetName);
        return it == assets_.end() ? nullptr : dynamic_cast<T*>(it->second.get());
    }
    std::vector<std::string> GetAllAssetNames() const {
        std::vector<std::string> out;
        for (auto& [k, v] : assets_) out.push_back(k);
        return out;
    }
    void AddAsset(const std::string& assetName, std::shared_ptr<Object> asset) { assets_[assetName] = std::move(asset); }

private:
    std::map<std::string, std::shared_ptr<Object>> assets_;
};

}  // namespace vorn
