/*
 * Keeps text values by key in SQLite tables, one table per group of keys, over a single
 * connection. An operation first passes through Prepare, which checks the name and creates the
 * table, then fetches a cached statement, binds its texts, steps and resets it. Writes are wrapped
 * in a transaction so that a key keeps a single row. The numeric and bool overloads convert to and
 * from text around the string versions. When the database is not open, operations log an error and
 * return false or the default.
 */
#include "vorn/common/sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>

#include "platform/core/format.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"

namespace SQLiteExtension {

namespace {
using vorn::Log;

void LogError(const std::string& text) { Log::Error("SQLITE>>" + text); }

std::string BoolText(bool v) { return v ? "1" : "0"; }
}  // namespace

// Kept in the state of the current engine, so an engine must be current when this is called.
SQLite& SQLite::Instance() { return vorn::Engine::Current().State<SQLite>(); }

SQLite::SQLite() { Open(); }

SQLite::~SQLite() { CloseDB(); }

// Does nothing when already open. On failure _db stays null, which later calls detect in
// CreateTable.
void SQLite::Open() {
    if (_db) return;
    vorn::Engine* e = vorn::Engine::CurrentOrNull();
    std::string folder = e ? e->app().persistentDataPath : std::string();
    if (folder.empty()) {
        // No data folder (a bare engine in a tool or test): keep the tables in memory.
        path_ = ":memory:";
        Log::Warning("SQLite>>> no persistent data folder; the store is kept in memory");
    } else {
        path_ = folder + "/data.db";
    }
    Log::Info("SQLite>>> open db" + path_);
    int rc = sqlite3_open_v2(path_.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        LogError("open " + path_ + " failed: " + (_db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc)));
        // SQLite usually returns a handle even when opening fails, and it must still be closed;
        // closing null is harmless.
        sqlite3_close(_db);
        _db = nullptr;
        return;
    }
    sqlite3_extended_result_codes(_db, 1);
    // Another process (or connection) writing "data.db" makes this one wait, not fail.
    int64_t busyMs = (e ? e->settings().Limits() : vorn::InputLimits{}).dbBusyTimeoutMs;
    // Clamped before the cast, so a huge setting becomes the longest wait and does not wrap to a
    // negative number.
    sqlite3_busy_timeout(_db, static_cast<int>(std::min<int64_t>(busyMs, INT32_MAX)));
    // Write-ahead journal: one fsync-light append per write instead of a rollback journal.
    char* err = nullptr;
    // A failure here is only logged; the connection stays in use with the journal mode it has.
    if (sqlite3_exec(_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, &err) != SQLITE_OK) {
        LogError(std::string("journal mode: ") + (err ? err : "?"));
        sqlite3_free(err);
    }
}

// Must run before sqlite3_close, which refuses to close while prepared statements exist. Slots
// never prepared are null, which sqlite3_finalize accepts. created_ is emptied too, so tables are
// checked again after a reopen.
void SQLite::FinalizeAll() {
    for (auto& [table, stmts] : statements_)
        for (sqlite3_stmt*& s : stmts) {
            sqlite3_finalize(s);
            s = nullptr;
        }
    statements_.clear();
    created_.clear();
}

void SQLite::CloseDB() {
    if (!_db) return;
    FinalizeAll();
    if (sqlite3_close(_db) != SQLITE_OK) LogError(std::string("close failed: ") + sqlite3_errmsg(_db));
    _db = nullptr;
}

// Table names cannot be bound as parameters and are pasted into the SQL, so only ASCII letters,
// digits and underscores pass, with no leading digit: "user_1" is accepted, "1user" and "a b" are
// refused.
bool SQLite::IsValidTableName(const std::string& t) {
    if (t.empty() || (t[0] >= '0' && t[0] <= '9')) return false;
    for (unsigned char c : t)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Returns false so callers can log and leave in one statement. It reads the connection's latest
// error, so call it before another SQLite call replaces that.
bool SQLite::Fail(const std::string& what) {
    LogError(what + ": " + (_db ? sqlite3_errmsg(_db) : "database is not open"));
    return false;
}

bool SQLite::CreateTable(const std::string& table) {
    if (!IsValidTableName(table)) {
        LogError("refused table name '" + table + "'");
        return false;
    }
    if (!_db) return Fail("CreateTable " + table);
    // Saves running the CREATE statement again for each operation on a known table.
    if (created_.count(table)) return true;
    // key carries no UNIQUE constraint, so the schema itself allows two rows with one key;
    // SetValue's count and write within one transaction prevent that.
    std::string sql = "CREATE TABLE IF NOT EXISTS " + table + " (id INTEGER PRIMARY KEY, key TEXT, value TEXT);";
    char* err = nullptr;
    if (sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        LogError("CreateTable " + table + ": " + (err ? err : "?"));
        sqlite3_free(err);
        return false;
    }
    created_.insert(table);
    return true;
}

bool SQLite::Prepare(const std::string& table) { return CreateTable(table); }

// Call Prepare first: the name goes into the SQL unchecked here. Each table has one slot per kind,
// so a statement must be finished with before the same kind is requested again.
sqlite3_stmt* SQLite::Statement(const std::string& table, Stmt kind) {
    auto [it, added] = statements_.try_emplace(table);
    if (added) it->second.fill(nullptr);
    auto& slots = it->second;
    sqlite3_stmt*& s = slots[kind];
    if (s) {
        // A reset keeps the old parameter values, so the bindings are cleared separately.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return s;
    }
    std::string sql;
    switch (kind) {
        case kCount:
            sql = "SELECT COUNT(id) as c FROM " + table + " WHERE key = ?";
            break;
        case kUpdate:
            sql = "Update " + table + " SET value = ? where key = ?";
            break;
        case kInsert:
            sql = "INSERT INTO " + table + " (key, value) VALUES (?,?);";
            break;
        case kDelete:
            sql = "DELETE FROM " + table + " WHERE key=?";
            break;
        case kSelect:
            sql = "SELECT value FROM " + table + " WHERE key = ?";
            break;
        case kDeleteAll:
            sql = "DELETE FROM " + table;
            break;
        default:
            return nullptr;
    }
    // s refers to the cache slot, so a success is stored directly. A failure leaves null there and
    // the next call prepares again.
    if (sqlite3_prepare_v2(_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        Fail("prepare '" + sql + "'");
        sqlite3_finalize(s);
        s = nullptr;
    }
    return s;
}

namespace {
// Binds text parameters by position; false when a bind fails.
bool BindTexts(sqlite3_stmt* s, std::initializer_list<const std::string*> texts) {
    // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy the text, so the strings
    // need not outlive the call.
    int i = 1;
    for (const std::string* t : texts)
        if (sqlite3_bind_text(s, i++, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT) != SQLITE_OK)
            return false;
    return true;
}

// Runs a statement that returns no rows to completion and resets it.
bool StepDone(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    // Reset after failure as well, so the cached statement does not stay active; rc was saved
    // beforehand.
    sqlite3_reset(s);
    return rc == SQLITE_DONE;
}
}  // namespace

// Removes the rows but keeps the table, so its entry in created_ stays true.
bool SQLite::DeleteTable(const std::string& table) {
    if (!Prepare(table)) return false;
    sqlite3_stmt* s = Statement(table, kDeleteAll);
    if (!s || !StepDone(s)) return Fail("DeleteTable " + table);
    return true;
}

// False means either no such key or a failed query; the log tells them apart. Asking about an
// unknown table creates it.
bool SQLite::ContainKey(const std::string& table, const std::string& key) {
    if (!Prepare(table)) return false;
    sqlite3_stmt* s = Statement(table, kCount);
    if (!s || !BindTexts(s, {&key})) return Fail("ContainKey " + table);
    int rc = sqlite3_step(s);
    bool found = false;
    if (rc == SQLITE_ROW)
        found = sqlite3_column_int64(s, 0) > 0;
    else
        Fail("ContainKey " + table + " " + key);
    // An unfinished SELECT would keep its read transaction open.
    sqlite3_reset(s);
    return found;
}

// Deleting a key that does not exist succeeds, since the statement still runs to completion.
bool SQLite::Delete(const std::string& table, const std::string& key) {
    if (!Prepare(table)) return false;
    sqlite3_stmt* s = Statement(table, kDelete);
    if (!s || !BindTexts(s, {&key}) || !StepDone(s)) return Fail("Delete " + table + " " + key);
    return true;
}

bool SQLite::SetValue(const std::string& table, const std::string& key, const std::string& value) {
    // Done before BEGIN so that a rollback cannot undo a table creation already noted in created_.
    if (!Prepare(table)) return false;
    // The count and the write are one immediate transaction: another writer of
    // "data.db" cannot insert the same key in between (two rows) or lose a write.
    if (!Exec("BEGIN IMMEDIATE")) return Fail("SetValue " + table + " " + key + ": begin");
    bool ok = WriteValue(table, key, value);
    // Fail runs before the ROLLBACK, while the connection still holds the COMMIT error.
    if (ok && !Exec("COMMIT")) ok = Fail("SetValue " + table + " " + key + ": commit");
    // The result is ignored: after some errors SQLite has already rolled back, and this then fails
    // harmlessly.
    if (!ok) Exec("ROLLBACK");
    return ok;
}

bool SQLite::Exec(const char* sql) { return _db && sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Expects SetValue's transaction to be open and the table to exist.
bool SQLite::WriteValue(const std::string& table, const std::string& key, const std::string& value) {
    // ContainKey runs its own statement; a failed count must not turn into an insert
    // of a second row, so the count is examined here rather than through ContainKey.
    sqlite3_stmt* c = Statement(table, kCount);
    if (!c || !BindTexts(c, {&key})) return Fail("SetValue " + table + " " + key);
    int rc = sqlite3_step(c);
    if (rc != SQLITE_ROW) {
        sqlite3_reset(c);
        return Fail("SetValue " + table + " " + key);
    }
    bool present = sqlite3_column_int64(c, 0) > 0;
    sqlite3_reset(c);
    sqlite3_stmt* s = Statement(table, present ? kUpdate : kInsert);
    // The placeholders differ in order: the update takes value then key, the insert key then
    // value.
    bool bound = s && (present ? BindTexts(s, {&value, &key}) : BindTexts(s, {&key, &value}));
    if (!bound || !StepDone(s)) return Fail("SetValue " + table + " " + key);
    return true;
}

bool SQLite::SetValue(const std::string& t, const std::string& k, int32_t v) {
    return SetValue(t, k, std::to_string(v));
}
bool SQLite::SetValue(const std::string& t, const std::string& k, bool v) { return SetValue(t, k, BoolText(v)); }
bool SQLite::SetValue(const std::string& t, const std::string& k, float v) {
    return SetValue(t, k, vorn::FormatFloat(v));
}
bool SQLite::SetValue(const std::string& t, const std::string& k, double v) {
    return SetValue(t, k, vorn::FormatDouble(v));
}
bool SQLite::SetValue(const std::string& t, const std::string& k, int64_t v) {
    return SetValue(t, k, std::to_string(v));
}

// A missing key or failed query gives def. A row holding NULL is logged and read as an empty
// string, not as def.
std::string SQLite::GetValue(const std::string& table, const std::string& key, const std::string& def) {
    if (!ContainKey(table, key)) return def;
    sqlite3_stmt* s = Statement(table, kSelect);
    if (!s || !BindTexts(s, {&key})) {
        Fail("GetValue " + table + " " + key);
        return def;
    }
    std::string out;
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        // The text is fetched before its length, because sqlite3_column_text may convert the value
        // and sqlite3_column_bytes then reports the converted size.
        const unsigned char* text = sqlite3_column_text(s, 0);
        if (text)
            out.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(s, 0)));
        else
            LogError(table + "   Key:" + key + "   是Null数据");
    } else if (rc != SQLITE_DONE) {
        Fail("GetValue " + table + " " + key);
        out = def;
    }
    sqlite3_reset(s);
    return out;
}

// The default travels as text too: with def 7, a missing key yields "7" and parses to 7, while a
// stored "abc" fails to parse and also returns 7.
int32_t SQLite::GetValue(const std::string& t, const std::string& k, int32_t def) {
    int32_t v = 0;
    return vorn::ParseInt32(GetValue(t, k, std::to_string(def)), v) ? v : def;
}
// Only the exact text "1" is true. A stored "yes" reads as false even when def is true, because
// def only stands in for a value that could not be read.
bool SQLite::GetValue(const std::string& t, const std::string& k, bool def) {
    return GetValue(t, k, BoolText(def)) == "1";
}
float SQLite::GetValue(const std::string& t, const std::string& k, float def) {
    double v = 0;
    // Parsed as a double and then narrowed to float.
    return vorn::ParseDouble(GetValue(t, k, vorn::FormatFloat(def)), v) ? static_cast<float>(v) : def;
}
double SQLite::GetValue(const std::string& t, const std::string& k, double def) {
    double v = 0;
    return vorn::ParseDouble(GetValue(t, k, vorn::FormatDouble(def)), v) ? v : def;
}
int64_t SQLite::GetValue(const std::string& t, const std::string& k, int64_t def) {
    int64_t v = 0;
    return vorn::ParseInt64(GetValue(t, k, std::to_string(def)), v) ? v : def;
}

}  // namespace SQLiteExtension
