#pragma once
// Calls methods of the host activity by name with typed answers. A missing
// method or an answer of another type is logged and gives the type's default.
#include <string>
#include <type_traits>
#include <vector>

#include "vorn/core/export.h"
#include "vorn/services/host_activity.h"

namespace vorn {

class VORN_API AndroidHelper {
public:
    // Calls `method` on the current activity; every call is logged at debug level.
    static HostValue CallRaw(const std::string& method, const std::vector<HostValue>& args = {});

    template <class T = void>
    static T Call(const std::string& method, const std::vector<HostValue>& args = {}) {
        HostValue v = CallRaw(method, args);
        if constexpr (std::is_void_v<T>) {
            return;
        } else {
            return As<T>(v, method);
        }
    }

    // Typed reading of an answer (int32 answers widen to int64).
    template <class T>
    static T As(const HostValue& v, const std::string& what) {
        if (auto p = std::get_if<T>(&v)) return *p;
        if constexpr (std::is_same_v<T, int64_t>)
            if (auto p = std::get_if<int32_t>(&v)) return *p;
        WrongType(what);
        return T{};
    }

    // Calls a method of an object the host returned.
    static HostValue CallOn(HostObject& obj, const std::string& method, const std::vector<HostValue>& args = {});
    static std::string GetText(const HostObject& obj, const std::string& field);

private:
    static void WrongType(const std::string& what);
};

}  // namespace vorn
