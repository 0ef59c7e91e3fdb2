/*
 * Checks the key-value store through its own typed calls, through a second SQLite connection that
 * sees the raw rows, and through the host program run as a child process. KvTest gives each test
 * its own folder and engine and sets persistentDataPath before the first store call, because that
 * call opens data.db there. The type of the default passed to GetValue picks how the stored text
 * is read, so one row can be checked as text and as a number.
 */
#include "vorn/common/sqlite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/temp_dir.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"

using namespace vorn;
using SQLiteExtension::SQLite;

namespace {

// dir stands before engine, and members are destroyed in reverse order, so the engine is gone
// before its data folder is removed.
struct KvTest : ::testing::Test {
    vorn::testing::TempDir dir;
    Engine engine;
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        engine.app().persistentDataPath = dir.path;
    }
    // Fetched anew for each use, since the instance follows the current engine, as
    // StoreBelongsToTheEngine shows.
    SQLite& kv() { return SQLite::Instance(); }

    // Rows of a table read through a second connection.
    int RowCount(const std::string& table, const std::string& key) {
        sqlite3* db = nullptr;
        sqlite3_open((dir.path + "/data.db").c_str(), &db);
        sqlite3_stmt* s = nullptr;
        std::string sql = "SELECT COUNT(*) FROM " + table + " WHERE key = ?";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
        sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        // A missing table leaves the statement null, so the step yields no row and the result is
        // -1; 0 therefore means the table exists and holds no such key.
        int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        sqlite3_close(db);
        return n;
    }
};

// Runs vorn-host with the arguments; returns the exit code and stdout.
int RunHost(const std::string& args, std::string* out = nullptr) {
    // The shell parses args, so callers quote values with spaces or semicolons themselves, as in
    // 'hello world'.
    std::string cmd = std::string(VORN_TEST_BINARY_DIR "/host/vorn-host ") + args + " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    // stdout is read to its end first, so a child with much output cannot block on a full pipe
    // while pclose waits for it.
    int status = ::pclose(p);
    if (out) *out = text;
    // pclose gives a wait status, not the exit code: exit code 2 arrives as 512 on Linux. A child
    // ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(KvTest, FreshInstallCreatesFileAndTableAndReturnsDefaults) {
    LogCapture log;
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/data.db"));
    EXPECT_EQ(kv().GetValue("mainapp", "k", std::string("dflt")), "dflt");
    EXPECT_TRUE(log.Contains("SQLite>>> open db" + dir.path + "/data.db"));
    // Looked at before RowCount, because sqlite3_open would itself create a missing file.
    EXPECT_TRUE(std::filesystem::exists(dir.path + "/data.db"));
    EXPECT_EQ(RowCount("mainapp", "k"), 0);  // the table exists
    EXPECT_EQ(kv().GetValue("mainapp", "missing", int32_t{-1}), -1);
    EXPECT_EQ(kv().GetValue("mainapp", "missing", true), true);
    EXPECT_EQ(kv().GetValue("mainapp", "missing", int64_t{1} << 40), int64_t{1} << 40);
    EXPECT_EQ(kv().GetValue("mainapp", "missing", 0.1), 0.1);
}

TEST_F(KvTest, TwoWritesLeaveOneRowWithTheLatestValue) {
    EXPECT_TRUE(kv().SetValue("mainapp", "k", "a"));
    EXPECT_TRUE(kv().SetValue("mainapp", "k", "b"));
    EXPECT_EQ(RowCount("mainapp", "k"), 1);
    EXPECT_EQ(kv().GetValue("mainapp", "k", ""), "b");
}

TEST_F(KvTest, TypedEncodingsRoundTrip) {
    kv().SetValue("t", "b", true);
    EXPECT_EQ(kv().GetValue("t", "b", ""), "1");
    kv().SetValue("t", "b", false);
    EXPECT_EQ(kv().GetValue("t", "b", ""), "0");
    kv().SetValue("t", "s", "true");  // only "1" reads as true
    EXPECT_FALSE(kv().GetValue("t", "s", true));

    kv().SetValue("t", "i", int32_t{-42});
    EXPECT_EQ(kv().GetValue("t", "i", ""), "-42");
    // This is -(2^53 + 1), which a double cannot hold: a detour through one would end in 992
    // instead of 993.
    kv().SetValue("t", "l", int64_t{-9007199254740993});
    EXPECT_EQ(kv().GetValue("t", "l", int64_t{0}), int64_t{-9007199254740993});
    kv().SetValue("t", "f", 0.1f);
    // The shortest text that reads back to the same float; widening to double first would give
    // 0.10000000149.
    EXPECT_EQ(kv().GetValue("t", "f", ""), "0.1");
    EXPECT_EQ(kv().GetValue("t", "f", 0.0f), 0.1f);
    kv().SetValue("t", "d", 1.0 / 3.0);
    EXPECT_EQ(kv().GetValue("t", "d", 0.0), 1.0 / 3.0);
    kv().SetValue("t", "d2", 1e21);
    EXPECT_EQ(kv().GetValue("t", "d2", "").find(','), std::string::npos);
    EXPECT_EQ(kv().GetValue("t", "d2", 0.0), 1e21);
    // A text that is not a number reads as the default.
    EXPECT_EQ(kv().GetValue("t", "s", int32_t{7}), 7);
}

TEST_F(KvTest, NullValueIsLoggedAndReadsAsNothing) {
    kv().SetValue("t", "n", "x");
    sqlite3* db = nullptr;
    sqlite3_open((dir.path + "/data.db").c_str(), &db);
    sqlite3_exec(db, "UPDATE t SET value = NULL WHERE key = 'n'", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    LogCapture log;
    // The row exists, so a text read gives empty text instead of the default, while the integer
    // read below finds no number and falls back to 5.
    EXPECT_EQ(kv().GetValue("t", "n", "dflt"), "");
    EXPECT_TRUE(log.Contains("SQLITE>>t   Key:n   是Null数据"));
    EXPECT_EQ(kv().GetValue("t", "n", int32_t{5}), 5);
}

TEST_F(KvTest, DeleteAndDeleteTable) {
    kv().SetValue("t", "a", "1");
    kv().SetValue("t", "b", "2");
    EXPECT_TRUE(kv().Delete("t", "a"));
    EXPECT_FALSE(kv().ContainKey("t", "a"));
    EXPECT_TRUE(kv().ContainKey("t", "b"));
    EXPECT_TRUE(kv().DeleteTable("t"));
    EXPECT_FALSE(kv().ContainKey("t", "b"));
    EXPECT_EQ(kv().GetValue("t", "b", "dflt"), "dflt");
    EXPECT_TRUE(kv().SetValue("t", "b", "3"));  // the table is still there
    EXPECT_EQ(kv().GetValue("t", "b", ""), "3");
}

TEST_F(KvTest, RefusedTableNamesChangeNothing) {
    kv().SetValue("mainapp", "k", "v");
    // One name for each rule: empty, leading digit, space, statement separator, comment dashes,
    // quote and a letter outside ASCII.
    for (std::string bad : {"", "1abc", "a b", "mainapp; DROP TABLE mainapp", "x--", "t\"", "ä"}) {
        SCOPED_TRACE(bad);
        LogCapture log;
        EXPECT_FALSE(kv().SetValue(bad, "k", "w"));
        EXPECT_EQ(kv().GetValue(bad, "k", "dflt"), "dflt");
        EXPECT_FALSE(kv().ContainKey(bad, "k"));
        EXPECT_FALSE(kv().DeleteTable(bad));
        EXPECT_TRUE(log.Contains("SQLITE>>refused table name"));
    }
    EXPECT_EQ(kv().GetValue("mainapp", "k", ""), "v");
    EXPECT_TRUE(SQLite::IsValidTableName("_a1"));
    EXPECT_TRUE(SQLite::IsValidTableName("mainapp"));
}

TEST_F(KvTest, FailedWriteIsReportedAndKeepsTheValue) {
    engine.settings().Set("db_busy_timeout_ms", 50);
    kv().SetValue("mainapp", "k", "old");
    // Another connection holds the write lock: our write fails after the busy time-out.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path + "/data.db").c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, and WHERE 0 matches no row, so the lock is
    // held without changing data.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE mainapp SET value='x' WHERE 0;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    {
        LogCapture log;
        EXPECT_FALSE(kv().SetValue("mainapp", "k", "new"));
        EXPECT_FALSE(kv().SetValue("mainapp", "fresh", "new"));
        EXPECT_TRUE(log.Contains("SQLITE>>SetValue mainapp k"));
    }
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(kv().GetValue("mainapp", "k", ""), "old");
    EXPECT_FALSE(kv().ContainKey("mainapp", "fresh"));
    EXPECT_TRUE(kv().SetValue("mainapp", "k", "new"));  // works again once the lock is gone
    EXPECT_EQ(kv().GetValue("mainapp", "k", ""), "new");
}

TEST_F(KvTest, ClosedStoreReadsDefaults) {
    kv().SetValue("t", "k", "v");
    kv().CloseDB();
    LogCapture log;
    EXPECT_FALSE(kv().SetValue("t", "k", "w"));
    EXPECT_EQ(kv().GetValue("t", "k", "dflt"), "dflt");
    EXPECT_TRUE(log.Contains("SQLITE>>"));
}

TEST_F(KvTest, StoreBelongsToTheEngine) {
    kv().SetValue("t", "k", "v");
    {
        vorn::testing::TempDir other;
        // A new engine becomes the current one, with its own store; once it is destroyed the first
        // engine's store is reached again.
        Engine second;
        second.app().persistentDataPath = other.path;
        EXPECT_EQ(SQLite::Instance().GetValue("t", "k", "none"), "none");
        EXPECT_EQ(SQLite::Instance().path(), other.path + "/data.db");
    }
    EXPECT_EQ(kv().GetValue("t", "k", ""), "v");
}

TEST(KvHost, PersistsAcrossProcessesWithExitCodes) {
    Log::SetConsoleEnabled(false);
    vorn::testing::TempDir dir;
    std::string data = " --data " + dir.path;
    std::string out;
    // Exit code 1 means the key is absent, 2 a refused table name, a missing value or an unknown
    // command, and 0 success.
    EXPECT_EQ(RunHost("kv get mainapp k" + data), 1);
    EXPECT_EQ(RunHost("kv set mainapp k 'hello world'" + data), 0);
    EXPECT_EQ(RunHost("kv get mainapp k" + data, &out), 0);
    EXPECT_EQ(out, "hello world\n");
    EXPECT_EQ(RunHost("kv contains mainapp k" + data), 0);
    EXPECT_EQ(RunHost("kv delete mainapp k" + data), 0);
    EXPECT_EQ(RunHost("kv contains mainapp k" + data), 1);
    EXPECT_EQ(RunHost("kv get 'a;b' k" + data), 2);
    EXPECT_EQ(RunHost("kv set mainapp k" + data), 2);
    EXPECT_EQ(RunHost("kv frob mainapp k" + data), 2);

    // A write made through the host is what a later engine reads.
    EXPECT_EQ(RunHost("kv set mainapp audioToggle 0" + data), 0);
    Engine engine;
    engine.app().persistentDataPath = dir.path;
    // The default is true, so false proves that the text 0 written by the host was read.
    EXPECT_FALSE(SQLite::Instance().GetValue("mainapp", "audioToggle", true));
}
