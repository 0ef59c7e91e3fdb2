// Two writers on one "data.db" (two connections, as two processes would have):
// no write fails with "database is locked" and no key gets a second row.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/temp_dir.h"
#include "vorn/common/sqlite.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"

using namespace vorn;
using SQLiteExtension::SQLite;

TEST(KvConcurrency, TwoWritersLoseNoWrite) {
    Log::SetConsoleEnabled(false);
    vorn::testing::TempDir dir;
    Engine engine;
    engine.app().persistentDataPath = dir.path;
    SQLite a, b;  // two connections to the same file
    ASSERT_TRUE(a.isOpen() && b.isOpen());
    ASSERT_TRUE(a.CreateTable("mainapp") && b.CreateTable("mainapp"));
    constexpr int kKeys = 40, kRounds = 5;
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    auto writer = [&](SQLite& kv, const std::string& who) {
        while (!go.load()) std::this_thread::yield();
        for (int round = 0; round < kRounds; ++round)
            for (int k = 0; k < kKeys; ++k)  // both write the same keys, new ones first
                if (!kv.SetValue("mainapp", "k" + std::to_string(round) + "_" + std::to_string(k), who)) ++failures;
    };
    std::thread ta(writer, std::ref(a), "a"), tb(writer, std::ref(b), "b");
    go = true;
    ta.join();
    tb.join();
    EXPECT_EQ(failures.load(), 0);
    // Exactly one row per key.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path + "/data.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*), COUNT(DISTINCT key) FROM mainapp", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), kKeys * kRounds);
    EXPECT_EQ(sqlite3_column_int(s, 1), kKeys * kRounds);
    sqlite3_finalize(s);
    sqlite3_close(db);
    std::string last = a.GetValue("mainapp", "k0_0", std::string());
    EXPECT_TRUE(last == "a" || last == "b") << last;
}
