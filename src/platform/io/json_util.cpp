/*
 * Thin wrappers over the JSON and XML parsers: a parse failure comes back as an empty or false
 * result with an optional message, and the conversions drop what is not a string.
 */
#include "platform/io/json_util.h"

namespace vorn::json {

std::optional<nlohmann::json> Parse(const std::string& text, std::string* error) {
    // The `false` turns exceptions off, so a bad text yields a discarded value that the next test
    // catches.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = "not a JSON text";
        return std::nullopt;
    }
    return j;
}

StringMap ToStringMap(const nlohmann::ordered_json& obj) {
    StringMap out;
    if (!obj.is_object()) return out;
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (it->is_string()) out.Set(it.key(), it->get<std::string>());
    return out;
}

nlohmann::ordered_json FromStringMap(const StringMap& map) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [k, v] : map) j[k] = v;
    return j;
}

std::vector<std::string> StringList(const nlohmann::json& arr) {
    std::vector<std::string> out;
    if (!arr.is_array()) return out;
    // Skipping leaves no gap: ["a", 1, "b"] gives two strings, so positions may differ from the
    // array's.
    for (const auto& e : arr)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

}  // namespace vorn::json

namespace vorn::xml {

bool Load(pugi::xml_document& doc, const std::string& text, std::string* error) {
    pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
    if (!r) {
        if (error) *error = std::string(r.description()) + " at offset " + std::to_string(r.offset);
        return false;
    }
    return true;
}

}  // namespace vorn::xml
