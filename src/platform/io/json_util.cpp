/*
 * Parses JSON and XML text into library documents and reports malformed input through an empty or
 * false result, not an exception. JSON takes two passes: a SAX pass measures the nesting, and the
 * tree is built only if the depth is within the limit. Further helpers convert between JSON values
 * and string maps or lists, dropping elements that are not strings.
 */
#include "platform/io/json_util.h"

namespace vorn {

namespace {

// Counts the nesting as the parser meets it and stops the pass once it is too deep.
class DepthSax : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit DepthSax(int maxDepth) : max_(maxDepth) {}
    bool tooDeep = false;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return Enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return Leave(); }
    bool start_array(std::size_t) override { return Enter(); }
    bool end_array() override { return Leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // With a limit of 2, the third bracket of "[[[" makes depth_ 3, sets tooDeep and returns
    // false, which ends the SAX pass at once.
    bool Enter() {
        if (++depth_ > max_) tooDeep = true;
        return !tooDeep;
    }
    bool Leave() {
        --depth_;
        return true;
    }
    int max_;
    int depth_ = 0;
};

template <class Json>
std::optional<Json> ParseChecked(std::string_view text, std::string* error) {
    if (!JsonDepthWithin(text)) {
        if (error) *error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return std::nullopt;
    }
    // The last argument turns exceptions off; a malformed text then gives a discarded value.
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = "not a JSON text";
        return std::nullopt;
    }
    return j;
}

}  // namespace

bool JsonDepthWithin(std::string_view text, int maxDepth) {
    DepthSax sax(maxDepth);
    // The result is ignored because it is false for malformed text as well. Only tooDeep tells the
    // cases apart, so a malformed text can count as within the depth; ParseChecked refuses it in
    // its second pass.
    nlohmann::json::sax_parse(text.begin(), text.end(), &sax, nlohmann::json::input_format_t::json, true, false);
    return !sax.tooDeep;
}

std::optional<nlohmann::json> ParseJson(std::string_view text, std::string* error) {
    return ParseChecked<nlohmann::json>(text, error);
}

std::optional<nlohmann::ordered_json> ParseJsonOrdered(std::string_view text, std::string* error) {
    return ParseChecked<nlohmann::ordered_json>(text, error);
}

}  // namespace vorn

namespace vorn::json {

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
    // Positions are not kept: ["a", 1, "b"] gives "a", "b".
    for (const auto& e : arr)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

}  // namespace vorn::json

namespace vorn::xml {

bool Load(pugi::xml_document& doc, const std::string& text, std::string* error) {
    // load_buffer works on a copy of the text, so `text` need not outlive `doc`.
    pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
    if (!r) {
        if (error) *error = std::string(r.description()) + " at offset " + std::to_string(r.offset);
        return false;
    }
    return true;
}

}  // namespace vorn::xml
