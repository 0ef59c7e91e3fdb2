#pragma once
// JSON and XML helpers for records read by field name: a missing member or one
// of the wrong type gives the default; string maps keep insertion order.
#include <nlohmann/json.hpp>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "vorn/core/ordered_map.h"
#include "vorn/io/json.h"

namespace vorn::json {

// The member `key` of an object as T, or `def` when absent, null or of another type.
template <class T>
T Field(const nlohmann::json& obj, const std::string& key, const T& def) {
    if (!obj.is_object()) return def;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return def;
    try {
        return it->get<T>();
    } catch (const nlohmann::json::exception&) {
        return def;
    }
}
inline std::string Field(const nlohmann::json& obj, const std::string& key, const char* def) {
    return Field<std::string>(obj, key, std::string(def));
}

// An object of strings as an insertion-ordered map (non-string members are skipped)
// and back (an object with the keys in map order).
StringMap ToStringMap(const nlohmann::ordered_json& obj);
nlohmann::ordered_json FromStringMap(const StringMap& map);
// An array of strings (other elements skipped).
std::vector<std::string> StringList(const nlohmann::json& arr);

}  // namespace vorn::json

namespace vorn::xml {

// Parses a document; false (with `error`) when it is not well-formed. Never throws.
bool Load(pugi::xml_document& doc, const std::string& text, std::string* error = nullptr);

}  // namespace vorn::xml
