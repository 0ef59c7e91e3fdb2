#pragma once
// A string map that keeps insertion order: event parameters and records are
// written out in the order their keys were first set.
#include <string>
#include <utility>
#include <vector>

#include "vorn/core/export.h"

namespace vorn {

class VORN_API StringMap {
public:
    using value_type = std::pair<std::string, std::string>;
    StringMap() = default;
    StringMap(std::initializer_list<value_type> init) {
        for (auto& kv : init) Set(kv.first, kv.second);
    }
    // Sets a key; a new key goes at the end, an existing one keeps its place.
    void Set(const std::string& key, std::string value) {
        for (auto& kv : items_)
            if (kv.first == key) {
                kv.second = std::move(value);
                return;
            }
        items_.emplace_back(key, std::move(value));
    }
    std::string& operator[](const std::string& key) {
        for (auto& kv : items_)
            if (kv.first == key) return kv.second;
        items_.emplace_back(key, std::string());
        return items_.back().second;
    }
    const std::string* Find(const std::string& key) const {
        for (auto& kv : items_)
            if (kv.first == key) return &kv.second;
        return nullptr;
    }
    bool Contains(const std::string& key) const { return Find(key) != nullptr; }
    std::string Get(const std::string& key, const std::string& def = {}) const {
        const std::string* v = Find(key);
        return v ? *v : def;
    }
    bool Remove(const std::string& key) {
        for (auto it = items_.begin(); it != items_.end(); ++it)
            if (it->first == key) {
                items_.erase(it);
                return true;
            }
        return false;
    }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    bool operator==(const StringMap&) const = default;

private:
    std::vector<value_type> items_;
};

}  // namespace vorn
