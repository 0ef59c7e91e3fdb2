// Key-value store throughput: GetValue / SetValue on one table of 1,000 keys,
// against one prepared SELECT / UPDATE looped on the same database file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "vorn/common/sqlite.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"

namespace {

// Measures the key-value store beside bare SQLite statements on the same rows. The benchmarks
// share one Fixture, built by whichever calls F() first, which fills the table before anything is
// timed. The store is reached through its singleton, while RawLoop opens a second connection to
// the same file. Each loop walks the keys in order and wraps around, so iteration 1,000 is back at
// key0.
constexpr int kKeys = 1000;

struct Fixture {
    std::string dir;
    std::unique_ptr<vorn::Engine> engine;
    std::vector<std::string> keys;
    Fixture() {
        vorn::Log::SetConsoleEnabled(false);
        std::string tmpl = (std::filesystem::temp_directory_path() / "vorn-kvbench-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data()) ? tmpl : std::string(".");
        engine = std::make_unique<vorn::Engine>();
        // Set before the store is first used, since RawLoop expects to find data.db in this
        // folder.
        engine->app().persistentDataPath = dir;
        auto& kv = SQLiteExtension::SQLite::Instance();
        for (int i = 0; i < kKeys; ++i) {
            keys.push_back("key" + std::to_string(i));
            kv.SetValue("bench", keys.back(), "value" + std::to_string(i));
        }
    }
    ~Fixture() {
        // Members are destroyed only after this body ends, so the engine is released explicitly
        // before its folder is deleted.
        engine.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& F() {
    // A function-local static is built on the first call and lives until the program exits, so the
    // rows are inserted once.
    static Fixture f;
    return f;
}

void BM_KvGetValue(benchmark::State& state) {
    auto& f = F();
    auto& kv = SQLiteExtension::SQLite::Instance();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(kv.GetValue("bench", f.keys[i++ % kKeys], std::string()));
    state.SetItemsProcessed(state.iterations());
}

void BM_KvSetValue(benchmark::State& state) {
    auto& f = F();
    auto& kv = SQLiteExtension::SQLite::Instance();
    size_t i = 0;
    for (auto _ : state) kv.SetValue("bench", f.keys[i++ % kKeys], std::to_string(i));
    state.SetItemsProcessed(state.iterations());
}

// One statement on its own connection to the same file, the same journal settings.
void RawLoop(benchmark::State& state, const char* sql, bool update) {
    // Comes first because the table must exist before a statement on it can be prepared.
    auto& f = F();
    sqlite3* db = nullptr;
    sqlite3_open((f.dir + "/data.db").c_str(), &db);
    // The synchronous setting belongs to a connection, not to the file, so it has to be given here
    // too.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        const std::string& key = f.keys[i++ % kKeys];
        // A statement that has been stepped must be reset before new values can be bound.
        sqlite3_reset(s);
        if (update) {
            // The counter has already advanced, so key0 first gets "1" and, one round later,
            // "1001".
            std::string v = std::to_string(i);
            sqlite3_bind_text(s, 1, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            benchmark::DoNotOptimize(sqlite3_step(s));
        } else {
            sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            // Stops at the first row without stepping to the end; the next reset or the finalize
            // closes the read.
            if (sqlite3_step(s) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(s, 0));
        }
    }
    // Finalized first, because sqlite3_close refuses to close a connection that still has
    // statements.
    sqlite3_finalize(s);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

void BM_RawSelect(benchmark::State& state) { RawLoop(state, "SELECT value FROM bench WHERE key = ?", false); }
void BM_RawUpdate(benchmark::State& state) { RawLoop(state, "Update bench SET value = ? where key = ?", true); }

}  // namespace

// Both read benchmarks are registered ahead of the updates, so by default they run on the values
// the fixture wrote.
BENCHMARK(BM_KvGetValue);
BENCHMARK(BM_RawSelect);
BENCHMARK(BM_KvSetValue);
BENCHMARK(BM_RawUpdate);
