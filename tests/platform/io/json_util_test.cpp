// Record reading with defaults, ordered string maps, and XML loading.
#include "platform/io/json_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vorn/common/util_vorn.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"
#include "vorn/delivery/delivery_records.h"
#include "vorn/launch/app_const.h"
#include "vorn/sdk/sdk_records.h"
#include "vorn/services/remote_config_service.h"

using namespace vorn;

// Checks the helpers that read outside JSON and XML: tolerant field access, string maps that keep
// their order, and a nesting limit shared by all the readers listed below. Malformed text must
// come back as a failure with an error message, while a missing or mistyped field quietly yields
// the caller's default. The nesting test feeds the same generated texts to each reader, so a new
// entry point can be covered by adding it to that list.
TEST(JsonUtilTest, FieldsWithDefaultsAndOrderedMaps) {
    auto j = ParseJson(R"({"name":"a","count":3,"flag":"yes","list":["x",1,"y"],"nil":null})");
    ASSERT_TRUE(j);
    EXPECT_EQ(json::Field(*j, "name", "def"), "a");
    EXPECT_EQ(json::Field(*j, "missing", "def"), "def");
    EXPECT_EQ(json::Field<int>(*j, "count", 0), 3);
    EXPECT_EQ(json::Field<int>(*j, "flag", 7), 7);  // wrong type
    // An explicit null counts as absent, and so does any field asked of a value that is not an
    // object.
    EXPECT_EQ(json::Field<int>(*j, "nil", 5), 5);
    EXPECT_EQ(json::Field<int>(nlohmann::json::array(), "count", 9), 9);
    // The number 1 is skipped, not converted to "1".
    EXPECT_EQ(json::StringList((*j)["list"]), (std::vector<std::string>{"x", "y"}));
    std::string error;
    EXPECT_FALSE(ParseJson("{broken", &error));
    EXPECT_FALSE(error.empty());

    // ordered_json keeps the order of the text, so "z" stays ahead of "a"; the default json type
    // would sort the keys. The number under "n" is dropped, which leaves two entries.
    auto o = nlohmann::ordered_json::parse(R"({"z":"1","a":"2","n":3})");
    StringMap m = json::ToStringMap(o);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m.begin()->first, "z");
    EXPECT_EQ(json::FromStringMap(m).dump(), R"({"z":"1","a":"2"})");
}

TEST(JsonUtilTest, XmlLoad) {
    pugi::xml_document doc;
    ASSERT_TRUE(xml::Load(doc, "<plist><dict><key>a</key></dict></plist>"));
    EXPECT_STREQ(doc.child("plist").child("dict").child_value("key"), "a");
    std::string error;
    EXPECT_FALSE(xml::Load(doc, "<open>", &error));
    EXPECT_FALSE(error.empty());
}

namespace {
// A value nested `depth` levels deep: arrays, or objects with one key.
std::string Nested(int depth, bool objects) {
    // Nested(2, true) gives {"k":{"k":1}} and Nested(2, false) gives [[1]].
    std::string s;
    for (int i = 0; i < depth; ++i) s += objects ? "{\"k\":" : "[";
    s += "1";
    for (int i = 0; i < depth; ++i) s += objects ? "}" : "]";
    return s;
}
}  // namespace

// Outside JSON nested beyond the limit is refused at every entry point, before a
// document is built (copying one that deep would overflow the stack).
TEST(JsonUtilTest, DeepNestingIsRefusedEverywhereOutsideJsonIsRead) {
    // Reduces each entry point to one yes-or-no call, since they report refusal differently: an
    // empty optional, false, an empty list or an exception.
    struct Reader {
        const char* name;
        std::function<bool(const std::string&)> accepts;  // true when the text was taken
    };
    Log::SetConsoleEnabled(false);
    vorn::Engine engine;  // Util_Vorn logs through the engine
    const std::vector<Reader> readers = {
        {"ParseJson", [](const std::string& t) { return ParseJson(t).has_value(); }},
        {"ParseJsonOrdered", [](const std::string& t) { return ParseJsonOrdered(t).has_value(); }},
        {"settings", [](const std::string& t) { return Settings().LoadText(R"({"deep":)" + t + "}"); }},
        {"configuration", [](const std::string& t) { return AppConst::Parse(R"({"x":)" + t + "}").has_value(); }},
        {"remote server list",
         [](const std::string& t) { return RemoteConfig_Vorn::Parse(R"({"urls":[],"x":)" + t + "}").has_value(); }},
        {"stored list", [](const std::string& t) { return !Util_Vorn::JsonToList("[" + t + "]").empty(); }},
        {"remote configuration values",
         [](const std::string& t) {
             std::map<std::string, std::string> values;
             return HttpsRemoteConfigService::ParseValues(R"({"k":)" + t + "}", values, nullptr);
         }},
        {"common key",
         [](const std::string& t) {
             // An exception and an empty result both count as a refusal here.
             try {
                 return ParseCommonKey(R"({"x":)" + t + "}").has_value();
             } catch (const std::exception&) {
                 return false;
             }
         }},
    };
    for (const Reader& r : readers)
        for (bool objects : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (objects ? " objects" : " arrays"));
            EXPECT_FALSE(r.accepts(Nested(100000, objects)));
            // With the limit of 256, this is 254 levels plus at most one from the wrapper, so 255
            // still fits. It proves that the refusal above is due to depth and not to the
            // wrapper's shape.
            EXPECT_TRUE(r.accepts(Nested(kMaxJsonDepth - 2, objects)));  // the wrapper adds levels
        }
    std::string error;
    // Pins the exact boundary: 257 levels are refused and 256 are accepted.
    EXPECT_FALSE(ParseJson(Nested(kMaxJsonDepth + 1, true), &error));
    EXPECT_NE(error.find("deeper than 256"), std::string::npos) << error;
    EXPECT_TRUE(ParseJson(Nested(kMaxJsonDepth, true)));
    // The outer array is level 1, and [1] and the object are level 2, so a limit of 2 is just
    // enough.
    EXPECT_TRUE(JsonDepthWithin("[[1], \"[[[[\", {\"a\": 2}]", 2));  // brackets inside strings do not count
}
