/*
 * Exercises static helpers for text, numbers, files, paths, JSON and app switching. They take no
 * engine argument, so they act on the engine the fixture creates: its calendar, paths, platform,
 * settings and objects. Results are checked in the return value or where they land, such as the
 * mainapp table of the key-value store, the audio manager and the log. Several tests pass bad
 * input and expect a default or unchanged data plus a log line, not an exception.
 */
#include "vorn/common/util_vorn.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/temp_dir.h"
#include "vorn/common/sqlite.h"
#include "vorn/core/engine.h"
#include "vorn/core/settings.h"
#include "vorn/gamekit/audio_manager_vorn.h"

using namespace vorn;
using U = Util_Vorn;

namespace {
struct UtilTest : ::testing::Test {
    vorn::testing::TempDir dir;
    Engine engine;
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        engine.app().persistentDataPath = dir.path;
    }
    void Touch(const std::string& name) { std::ofstream(dir.path + "/" + name) << "x"; }
};
}  // namespace

TEST_F(UtilTest, TextHelpers) {
    // Uid gives the text after the last underscore, the whole text without one, and nothing when
    // the underscore ends it.
    EXPECT_EQ(U::Uid("a_b_c"), "c");
    EXPECT_EQ(U::Uid("abc"), "abc");
    EXPECT_EQ(U::Uid("abc_"), "");
    EXPECT_EQ(U::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(U::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(U::GUID().size(), 36u);
    EXPECT_NE(U::GUID(), U::GUID());
    engine.SetCalendarNowMs(1700000000123);
    EXPECT_EQ(U::GetTimeString(), "1700000000123");
    EXPECT_EQ(U::randomVO_Vorn()[12], "It\xE2\x80\x99s so cute");
    EXPECT_EQ(U::randomVO_Vorn().front(), "Amazing");
    EXPECT_EQ(U::randomVO_Vorn().back(), "Yummy");
}

TEST_F(UtilTest, NumberConversions) {
    // Rounds to two decimals with ties to even: 0.125 is 12.5 hundredths and goes to 12, 0.375 is
    // 37.5 and goes to 38. Both are exact in binary, so they are true ties.
    EXPECT_EQ(U::Float(0.125), 0.12f);
    EXPECT_EQ(U::Float(0.375), 0.38f);
    EXPECT_EQ(U::Float("2.345"), 2.35f);  // 2.345f is a little above the tie
    EXPECT_EQ(U::Float(-0.125), -0.12f);
    EXPECT_EQ(U::Int(2.5), 2);
    EXPECT_EQ(U::Int(3.5), 4);
    EXPECT_EQ(U::Int("42"), 42);
    EXPECT_EQ(U::Int(true), 1);
    EXPECT_EQ(U::Long("9007199254740993"), 9007199254740993LL);
    LogCapture log;
    EXPECT_EQ(U::Int("x"), 0);
    // 1e12 is past the 32-bit limit of 2147483647, so it counts as a failed conversion like the
    // text and the object, each logged once.
    EXPECT_EQ(U::Int(1e12), 0);
    EXPECT_EQ(U::Int(nlohmann::json::object()), 0);
    EXPECT_EQ(log.Count("Int:"), 3);

    EXPECT_EQ(U::FormatColor("0.5,0.25,1"), (Color{0.5f, 0.25f, 1, 1}));
    // A missing channel takes 0.87, but one that cannot be read becomes 0, as the red in the next
    // line.
    EXPECT_EQ(U::FormatColor("0.5"), (Color{0.5f, 0.87f, 0.87f, 1}));
    EXPECT_EQ(U::FormatColor("x,0.1"), (Color{0, 0.1f, 0.87f, 1}));
    for (int i = 0; i < 200; ++i) {
        // The upper bound is left out for RandomInt, so 3 to 5 gives 3 or 4; Random may return it.
        int v = U::RandomInt(3, 5);
        EXPECT_TRUE(v == 3 || v == 4);
        float f = U::Random(1, 2);
        EXPECT_TRUE(f >= 1 && f <= 2);
    }
    EXPECT_EQ(U::RandomInt(5, 5), 5);
}

TEST_F(UtilTest, RefreshPlayerMsgUpsertsByIndex) {
    auto& kv = SQLiteExtension::SQLite::Instance();
    U::RefreshPlayerMsg(StringMap{{"index", "1"}, {"name", "a"}});
    EXPECT_EQ(kv.GetValue("mainapp", "npcconfig", ""), R"([{"index":"1","name":"a"}])");
    U::RefreshPlayerMsg(nlohmann::json{{"index", 2}});
    // The number 1 and the text "1" have the same text form.
    kv.SetValue("mainapp", "npcconfig", std::string(R"([{"index":1,"n":"x"},{"index":"2"},{"index":"1","n":"y"}])"));
    LogCapture log;
    // Both records whose index matches are replaced in place, and nothing is appended.
    U::RefreshPlayerMsg(nlohmann::json{{"index", "1"}, {"n", "z"}});
    EXPECT_EQ(kv.GetValue("mainapp", "npcconfig", ""),
              R"([{"index":"1","n":"z"},{"index":"2"},{"index":"1","n":"z"}])");
    EXPECT_TRUE(log.Contains("RefreshPlayerMsg-----3"));
    kv.SetValue("mainapp", "npcconfig", std::string("[]"));
    U::RefreshPlayerMsg(nlohmann::json{{"index", "9"}});
    EXPECT_EQ(kv.GetValue("mainapp", "npcconfig", ""), R"([{"index":"9"}])");
}

// Records keep their members in the order they were stored and given; text that is
// not UTF-8 is refused with a log line instead of an exception from the JSON writer.
TEST_F(UtilTest, RefreshPlayerMsgKeepsMemberOrderAndRefusesBadText) {
    auto& kv = SQLiteExtension::SQLite::Instance();
    // z stands before a: the default nlohmann object sorts its keys and would turn them round.
    kv.SetValue("mainapp", "npcconfig", std::string(R"([{"index":"1","z":1,"a":2}])"));
    U::RefreshPlayerMsg(StringMap{{"index", "2"}, {"name", "b"}, {"age", "3"}});
    const std::string expected = R"([{"index":"1","z":1,"a":2},{"index":"2","name":"b","age":"3"}])";
    EXPECT_EQ(kv.GetValue("mainapp", "npcconfig", ""), expected);
    LogCapture log;
    EXPECT_NO_THROW(U::RefreshPlayerMsg(StringMap{{"index", "3"}, {"name", "\xff\xfe"}}));
    // \xc3 opens a two-byte UTF-8 sequence that has no second byte here; \xff cannot occur in
    // UTF-8 at all.
    EXPECT_NO_THROW(U::RefreshPlayerMsg(nlohmann::json{{"index", "\xc3"}}));
    EXPECT_EQ(log.Count("RefreshPlayerMsg: refused"), 2);
    EXPECT_EQ(kv.GetValue("mainapp", "npcconfig", ""), expected);
}

TEST_F(UtilTest, AudioSwitchAndEnterApp) {
    EXPECT_TRUE(U::gGetAudioIsOn());
    U::gSetAudio(false);
    EXPECT_FALSE(U::gGetAudioIsOn());
    EXPECT_EQ(AudioManager_Vorn::Instance()->volume_Vorn(), 0.0f);
    EXPECT_EQ(AudioManager_Vorn::Instance()->bgMusicVolume(), 0.0f);
    U::gSetAudio(true);
    EXPECT_EQ(AudioManager_Vorn::Instance()->bgMusicVolume(), 1.0f);

    bool loaded = false;
    engine.RegisterScene("MainApp_LoadingPage", [&](Engine&) { loaded = true; });
    engine.CreateObject("[LoadingPage]");
    // The first argument is stored in lower case, the bundle and scene names as given, and the
    // version text must read as an integer.
    U::gEnterApp("Level3", "level3/x.bndl", "Level3Scene", "17");
    auto& kv = SQLiteExtension::SQLite::Instance();
    EXPECT_EQ(kv.GetValue("mainapp", "nextApp", ""), "level3");
    EXPECT_EQ(kv.GetValue("mainapp", "nextAppBundleName", ""), "level3/x.bndl");
    EXPECT_EQ(kv.GetValue("mainapp", "nextAppSceneName", ""), "Level3Scene");
    EXPECT_EQ(kv.GetValue("mainapp", "nextAppVersion", 0), 17);
    engine.Step();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(engine.Find("[LoadingPage]"), nullptr);
    // v1 is no integer, so the call ends without writing and nextApp keeps its earlier value.
    U::gEnterApp("other", "b", "s", "v1");  // refused: nothing stored
    EXPECT_EQ(kv.GetValue("mainapp", "nextApp", ""), "level3");
}

TEST_F(UtilTest, FileHelpers) {
    LogCapture log;
    EXPECT_EQ(U::md5file(dir.path + "/none"), "");
    EXPECT_TRUE(log.Contains("md5file() fail, error:"));
    ASSERT_TRUE(U::WriteBytes(dir.path + "/sub/deeper/f.bin", {'a', 'b', 'c'}));
    EXPECT_EQ(U::GetFileText(dir.path + "/sub/deeper/f.bin"), "abc");
    EXPECT_EQ(U::md5file(dir.path + "/sub/deeper/f.bin"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(U::HaveDirectory(dir.path + "/sub"));
    EXPECT_TRUE(U::DeleteDirectory(dir.path + "/sub", true));
    EXPECT_FALSE(U::HaveDirectory(dir.path + "/sub"));

    for (auto n : {"a.png", "b.jpg", "a.png.meta", ".hidden", "_tmp", "c.txt"}) Touch(n);
    std::filesystem::create_directory(dir.path + "/folder");
    // Left out are .meta files, names that start with a dot or underscore, and folders. A store
    // call in this test would put data.db into the same folder and change the list.
    auto names = U::GetAllFilesName(dir.path);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.jpg", "c.txt"}));
    EXPECT_TRUE(U::GetAllFilesName(dir.path + "/missing").empty());
    EXPECT_TRUE(log.Contains("文件名:" + dir.path + "/missing不存在！"));
    EXPECT_TRUE(U::CheckIsHaveFilesName(dir.path, "a"));
    EXPECT_TRUE(U::CheckIsHaveFilesName(dir.path, "b"));
    // c.txt exists, but the search by bare name finds just the .png and .jpg here.
    EXPECT_FALSE(U::CheckIsHaveFilesName(dir.path, "c"));
    EXPECT_TRUE(U::DeleteFile(dir.path + "/c.txt"));
}

TEST_F(UtilTest, PathsAndPlatformTests) {
    engine.app().streamingAssetsPath = "/app/data/packaged";
    EXPECT_EQ(U::DataPath(), "/app/data/packaged/");
    EXPECT_EQ(U::GetRelativePath(), "file:///app/data/packaged/");
    EXPECT_EQ(U::AppContentPath(), "/app/data/");
    EXPECT_FALSE(U::IsMobile());
    engine.app().platform = RuntimePlatform::Android;
    // On Android the data path moves from the packaged folder to the persistent one.
    EXPECT_EQ(U::DataPath(), dir.path + "/");
    EXPECT_EQ(U::GetRelativePath(), "file:///" + dir.path + "/");
    EXPECT_EQ(U::AppContentPath(), "jar:file:///app/data!/assets/");
    EXPECT_TRUE(U::IsAndroid());
    EXPECT_FALSE(U::IsIOS());
    engine.settings().Set("editor", true);  // a development environment pretends to be iOS
    EXPECT_TRUE(U::IsIOS());
    // Turns the pretended iOS off while the editor setting stays on, so the platform value counts
    // again.
    U::set_gIsIOS_Vorn(false);
    EXPECT_TRUE(U::IsAndroid());
    engine.app().systemLanguage = "ChineseTraditional";
    EXPECT_TRUE(U::IsChinese());
    engine.app().systemLanguage = "Japanese";
    EXPECT_FALSE(U::IsChinese());
}

TEST_F(UtilTest, JsonConversions) {
    // b stands before a in the text and must still do so when written back, so the map keeps
    // insertion order.
    StringMap m = U::JsonToDictionary(R"({"b":"1","a":"2"})");
    EXPECT_EQ(m, (StringMap{{"b", "1"}, {"a", "2"}}));
    EXPECT_EQ(U::DictionaryToJson(m), R"({"b":"1","a":"2"})");
    EXPECT_EQ(U::JsonToList(R"(["x","y"])"), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(U::ListToJson({"x", "y"}), R"(["x","y"])");
    EXPECT_EQ(U::JsonToJObject(R"([1,{"a":2}])").size(), 2u);
    LogCapture log;
    EXPECT_TRUE(U::JsonToDictionary("nope").empty());
    EXPECT_TRUE(U::JsonToList("{}").empty());
    EXPECT_EQ(log.Count("not a JSON"), 2);

    std::vector<std::vector<int>> nested{{1, 2}, {3}};
    auto copy = U::List_Clone(nested);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, nested);
    auto bad = U::List_Clone(std::vector<std::string>{"\xff"});  // not UTF-8: cannot be written
    // List_Clone copies through JSON text, so an element that cannot be written gives an empty
    // result.
    EXPECT_FALSE(bad);
    EXPECT_TRUE(log.Contains("List_Clone failed"));
}

TEST_F(UtilTest, ClearChildDestroysEveryChild) {
    GameObject* parent = engine.CreateObject("parent");
    // With three children, a loop that skips the one after each removal would leave b behind.
    for (const char* n : {"a", "b", "c"}) engine.CreateObject(n, parent->transform());
    GameObject* other = engine.CreateObject("other");
    U::ClearChild(parent->transform());
    U::ClearChild(nullptr);
    engine.Step();
    EXPECT_EQ(parent->transform()->childCount(), 0);
    EXPECT_EQ(engine.Find("parent"), parent);
    EXPECT_EQ(engine.Find("other"), other);
}
