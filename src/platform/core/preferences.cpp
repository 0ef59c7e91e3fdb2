/*
 * Keeps typed values by key in memory and moves them to and from a JSON file in which each value
 * is tagged with its type. Open replaces the whole contents, the getters fall back to the caller's
 * default, and Save writes everything back. The dirty flag is cleared by Open and by a successful
 * Save.
 */
#include "vorn/core/preferences.h"

#include <nlohmann/json.hpp>

#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/io/json.h"

namespace vorn {

// File form: {"key": {"int": 1}, "other": {"float": 0.5}, "name": {"string": "x"}}
void Preferences::Open(const std::string& path) {
    path_ = path;
    values_.clear();
    dirty_ = false;
    // A file that does not exist is no error: the store starts empty and Save will write to this
    // path.
    if (!fs::Exists(path)) return;
    std::string err;
    auto text = fs::ReadText(path, &err);
    if (!text) {
        Log::Warning("Preferences: " + err);
        return;
    }
    auto parsed = ParseJson(*text);
    nlohmann::json doc = parsed ? std::move(*parsed) : nlohmann::json();
    if (!doc.is_object()) {
        Log::Warning("Preferences: '" + path + "' is not a preference file; starting empty");
        return;
    }
    for (auto& [key, v] : doc.items()) {
        // Entries of another shape are skipped without a message: {"int": 1, "float": 2} has two
        // tags and is dropped.
        if (!v.is_object() || v.size() != 1) continue;
        auto it = v.begin();
        // The tag and the JSON type must agree: "int" with 1.5 is skipped, while "float" accepts a
        // whole number such as 2.
        if (it.key() == "int" && it->is_number_integer())
            values_[key] = it->get<int32_t>();
        else if (it.key() == "float" && it->is_number())
            values_[key] = it->get<float>();
        else if (it.key() == "string" && it->is_string())
            values_[key] = it->get<std::string>();
    }
}

int32_t Preferences::GetInt(const std::string& key, int32_t def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    // No conversion between types: a key stored as a float gives `def` here, and the other getters
    // work likewise.
    if (auto* v = std::get_if<int32_t>(&it->second)) return *v;
    return def;
}

float Preferences::GetFloat(const std::string& key, float def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    if (auto* v = std::get_if<float>(&it->second)) return *v;
    return def;
}

std::string Preferences::GetString(const std::string& key, const std::string& def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    if (auto* v = std::get_if<std::string>(&it->second)) return *v;
    return def;
}

void Preferences::DeleteKey(const std::string& key) {
    // Deleting an absent key leaves the store unmarked, whereas DeleteAll marks it even when it
    // was empty.
    if (values_.erase(key)) dirty_ = true;
}

void Preferences::DeleteAll() {
    values_.clear();
    dirty_ = true;
}

bool Preferences::Save() {
    if (path_.empty()) {
        dirty_ = false;
        return true;  // in-memory store
    }
    // Built from values_ alone, so entries that Open skipped do not appear in the new file.
    nlohmann::json doc = nlohmann::json::object();
    for (auto& [key, v] : values_) {
        if (auto* i = std::get_if<int32_t>(&v))
            doc[key] = {{"int", *i}};
        else if (auto* f = std::get_if<float>(&v))
            doc[key] = {{"float", *f}};
        else
            doc[key] = {{"string", std::get<std::string>(v)}};
    }
    std::string err;
    // On failure dirty_ keeps its value, so unsaved changes stay marked and Save can be called
    // again.
    if (!fs::WriteAtomic(path_, doc.dump(1), &err)) {
        Log::Error("Preferences: " + err);
        return false;
    }
    dirty_ = false;
    return true;
}

}  // namespace vorn
