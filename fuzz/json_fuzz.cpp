// Outside JSON: any text is a document within the depth limit or a refusal,
// and what is accepted can be copied and printed (both recurse per level).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vorn/io/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto doc = vorn::ParseJson(text)) {
        nlohmann::json copy = *doc;
        if (copy != *doc) __builtin_trap();
        (void)copy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    (void)vorn::ParseJsonOrdered(text);
    return 0;
}
