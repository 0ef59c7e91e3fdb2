#pragma once
// The built-in resource store: assets and templates that ship with the host,
// addressed by a path without extension ("Sounds/click"). Per engine.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"

namespace vorn {

class VORN_API Resources {
public:
    static void Register(const std::string& path, std::shared_ptr<Object> asset) { Store()[path] = std::move(asset); }
    static void Unregister(const std::string& path) { Store().erase(path); }
    // The asset of that path and type, or null.
    template <class T>
    static T* Load(const std::string& path) {
        auto& s = Store();
        auto it = s.find(path);
        return it == s.end() ? nullptr : dynamic_cast<T*>(it->second.get());
    }
    template <class T>
    static std::shared_ptr<T> LoadShared(const std::string& path) {
        auto& s = Store();
        auto it = s.find(path);
        return it == s.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    }

    // Every asset of that type at the path itself or below it ("path/…"), in path order.
    template <class T>
    static std::vector<std::shared_ptr<T>> LoadAllShared(const std::string& path) {
        std::vector<std::shared_ptr<T>> out;
        auto& s = Store();
        for (auto it = s.lower_bound(path); it != s.end(); ++it) {
            const std::string& k = it->first;
            if (k.compare(0, path.size(), path) != 0) break;
            if (k.size() != path.size() && !(path.empty() || k[path.size()] == '/')) continue;
            if (auto t = std::dynamic_pointer_cast<T>(it->second)) out.push_back(std::move(t));
        }
        return out;
    }

private:
    struct Table {
        std::map<std::string, std::shared_ptr<Object>> items;
    };
    static std::map<std::string, std::shared_ptr<Object>>& Store() { return Engine::Current().State<Table>().items; }
};

}  // namespace vorn
