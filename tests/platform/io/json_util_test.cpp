// Record reading with defaults, ordered string maps, and XML loading.
#include <gtest/gtest.h>

#include "platform/io/json_util.h"

using namespace vorn;

TEST(JsonUtilTest, FieldsWithDefaultsAndOrderedMaps) {
    auto j = json::Parse(R"({"name":"a","count":3,"flag":"yes","list":["x",1,"y"],"nil":null})");
    ASSERT_TRUE(j);
    EXPECT_EQ(json::Field(*j, "name", "def"), "a");
    EXPECT_EQ(json::Field(*j, "missing", "def"), "def");
    EXPECT_EQ(json::Field<int>(*j, "count", 0), 3);
    // The field exists but holds the string "yes", so the default 7 comes back without a
    // conversion or an exception.
    EXPECT_EQ(json::Field<int>(*j, "flag", 7), 7);  // wrong type
    EXPECT_EQ(json::Field<int>(*j, "nil", 5), 5);
    // An array has no named fields, and asking it for one must give the default too.
    EXPECT_EQ(json::Field<int>(nlohmann::json::array(), "count", 9), 9);
    // The number 1 is dropped, not turned into text.
    EXPECT_EQ(json::StringList((*j)["list"]), (std::vector<std::string>{"x", "y"}));
    std::string error;
    EXPECT_FALSE(json::Parse("{broken", &error));
    EXPECT_FALSE(error.empty());

    // ordered_json keeps the order of the source; plain nlohmann::json sorts its keys and would
    // put "a" first.
    auto o = nlohmann::ordered_json::parse(R"({"z":"1","a":"2","n":3})");
    StringMap m = json::ToStringMap(o);
    // The non-string member "n" is left out, so two of three remain.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m.begin()->first, "z");
    EXPECT_EQ(json::FromStringMap(m).dump(), R"({"z":"1","a":"2"})");
}

TEST(JsonUtilTest, XmlLoad) {
    pugi::xml_document doc;
    ASSERT_TRUE(xml::Load(doc, "<plist><dict><key>a</key></dict></plist>"));
    EXPECT_STREQ(doc.child("plist").child("dict").child_value("key"), "a");
    std::string error;
    // The element is never closed, so parsing must fail and fill the error.
    EXPECT_FALSE(xml::Load(doc, "<open>", &error));
    EXPECT_FALSE(error.empty());
}
