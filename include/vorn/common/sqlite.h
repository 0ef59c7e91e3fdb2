#pragma once
// The key-value store: string pairs in named tables of "data.db" in the
// persistent data folder, typed accessors that store everything as text.
//
// Every table has the layout (id INTEGER PRIMARY KEY, key TEXT, value TEXT).
// A table name must be an identifier (letters, digits, "_", not starting with a
// digit): any other name is refused with a log line and changes nothing. Every
// SQLite result is checked; failures are logged with the "SQLITE>>" prefix and
// a failed write leaves the stored value as it was. Writing operations return
// true on success (callers may ignore the result). Several processes may share
// the file: a writer waits up to "db_busy_timeout_ms" (5 s) for another.
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "vorn/core/export.h"

struct sqlite3;
struct sqlite3_stmt;

namespace SQLiteExtension {

class VORN_API SQLite {
public:
    // The store of the current engine; opened on first use.
    static SQLite& Instance();

    SQLite();
    ~SQLite();
    SQLite(const SQLite&) = delete;
    SQLite& operator=(const SQLite&) = delete;

    // Opens (creating) persistent data folder + "/data.db". Called by the constructor.
    void Open();
    void CloseDB();
    bool CreateTable(const std::string& table);
    bool DeleteTable(const std::string& table);
    bool ContainKey(const std::string& table, const std::string& key);
    bool Delete(const std::string& table, const std::string& key);

    bool SetValue(const std::string& table, const std::string& key, const std::string& value);
    bool SetValue(const std::string& table, const std::string& key, const char* value) {
        return SetValue(table, key, std::string(value));
    }
    bool SetValue(const std::string& table, const std::string& key, int32_t value);
    bool SetValue(const std::string& table, const std::string& key, bool value);
    bool SetValue(const std::string& table, const std::string& key, float value);
    bool SetValue(const std::string& table, const std::string& key, double value);
    bool SetValue(const std::string& table, const std::string& key, int64_t value);

    std::string GetValue(const std::string& table, const std::string& key, const std::string& def);
    std::string GetValue(const std::string& table, const std::string& key, const char* def) {
        return GetValue(table, key, std::string(def));
    }
    // A stored text that does not parse as the type yields the default.
    int32_t GetValue(const std::string& table, const std::string& key, int32_t def);
    bool GetValue(const std::string& table, const std::string& key, bool def);
    float GetValue(const std::string& table, const std::string& key, float def);
    double GetValue(const std::string& table, const std::string& key, double def);
    int64_t GetValue(const std::string& table, const std::string& key, int64_t def);

    // Letters, digits and "_", not starting with a digit, not empty.
    static bool IsValidTableName(const std::string& table);
    const std::string& path() const { return path_; }
    bool isOpen() const { return _db != nullptr; }

private:
    enum Stmt { kCount, kUpdate, kInsert, kDelete, kSelect, kDeleteAll, kStmtKinds };
    bool Prepare(const std::string& table);  // table checked, created once, statements cached
    sqlite3_stmt* Statement(const std::string& table, Stmt kind);
    bool Fail(const std::string& what);
    bool Exec(const char* sql);
    bool WriteValue(const std::string& table, const std::string& key, const std::string& value);
    void FinalizeAll();

    sqlite3* _db = nullptr;
    std::string path_;
    std::set<std::string> created_;
    std::map<std::string, std::array<sqlite3_stmt*, kStmtKinds>> statements_;
};

}  // namespace SQLiteExtension
