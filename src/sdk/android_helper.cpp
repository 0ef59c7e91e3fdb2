/*
 * Calls methods and reads fields of host objects by name, logging each call made. Without a
 * current engine, an activity, the method or the field, the caller gets an empty value back, so a
 * game can run on where the host offers less.
 */
#include "vorn/sdk/android_helper.h"

#include "vorn/core/engine.h"
#include "vorn/core/log.h"

namespace vorn {

namespace {
// Text is quoted so that it can be told from a number: show("7", 7, true). A value of another type
// appears as an ellipsis.
std::string Describe(const std::string& method, const std::vector<HostValue>& args) {
    std::string s = method + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) s += ", ";
        if (auto t = std::get_if<std::string>(&args[i]))
            s += "\"" + *t + "\"";
        else if (auto n = std::get_if<int32_t>(&args[i]))
            s += std::to_string(*n);
        else if (auto b = std::get_if<bool>(&args[i]))
            s += *b ? "true" : "false";
        else
            s += "…";
    }
    return s + ")";
}
}  // namespace

HostValue AndroidHelper::CallOn(HostObject& obj, const std::string& method, const std::vector<HostValue>& args) {
    Log::Debug("[AndroidHelper] call " + Describe(method, args));
    HostValue result;
    // False means that the method does not exist; `result` is not passed on then.
    if (!obj.Call(method, args, result)) {
        Log::Error("[AndroidHelper] the host has no method " + Describe(method, args));
        return {};
    }
    return result;
}

HostValue AndroidHelper::CallRaw(const std::string& method, const std::vector<HostValue>& args) {
    Engine* e = Engine::CurrentOrNull();
    // No engine returns silently, while a missing activity is logged.
    if (!e) return {};
    auto activity = CurrentHostActivity(*e);
    if (!activity) {
        Log::Error("[AndroidHelper] no host activity for " + method);
        return {};
    }
    return CallOn(*activity, method, args);
}

std::string AndroidHelper::GetText(const HostObject& obj, const std::string& field) {
    HostValue v;
    if (!obj.Get(field, v)) {
        Log::Error("[AndroidHelper] the host object has no field " + field);
        return {};
    }
    return As<std::string>(v, field);
}

void AndroidHelper::WrongType(const std::string& what) {
    Log::Error("[AndroidHelper] unexpected answer type from " + what);
}

}  // namespace vorn
