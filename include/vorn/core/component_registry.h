#pragma once
// Components that object templates and scenes described as data can name:
// each registers under its type name with a table of configurable fields.
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"

namespace vorn {

// Resolves an asset name of the data being built (a bundle's assets), or null.
using AssetLookup = std::function<std::shared_ptr<Object>(const std::string&)>;

class VORN_API ComponentRegistry {
public:
    // Sets one field from its data value; false when the value does not fit.
    using FieldSetter = std::function<bool(Component&, const nlohmann::json&, const AssetLookup&)>;
    struct Entry {
        std::function<Component*(GameObject&)> add;
        std::map<std::string, FieldSetter> fields;
    };

    static void Register(const std::string& type, Entry entry) { Table()[type] = std::move(entry); }
    template <class T>
    static void Register(const std::string& type, std::map<std::string, FieldSetter> fields) {
        Register(type, Entry{[](GameObject& go) -> Component* { return go.AddComponent<T>(); }, std::move(fields)});
    }
    static const Entry* Find(const std::string& type) {
        auto& t = Table();
        auto it = t.find(type);
        return it == t.end() ? nullptr : &it->second;
    }

private:
    static std::map<std::string, Entry>& Table() {
        static std::map<std::string, Entry> table;
        return table;
    }
};

}  // namespace vorn
