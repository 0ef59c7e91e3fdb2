#include "common/sqlite.h"

#include "platform/core/engine.h"
#include "platform/core/format.h"

namespace SQLiteExtension {

SQLite& SQLite::Instance() { return vorn::Engine::Current().State<SQLite>(); }

void SQLite::Open() {}
void SQLite::CloseDB() {}
void SQLite::CreateTable(const std::string& table) { tables_[table]; }
void SQLite::DeleteTable(const std::string& table) { tables_[table].clear(); }
bool SQLite::ContainKey(const std::string& table, const std::string& key) { return tables_[table].count(key) != 0; }
void SQLite::Delete(const std::string& table, const std::string& key) { tables_[table].erase(key); }

void SQLite::SetValue(const std::string& t, const std::string& k, const std::string& v) { tables_[t][k] = v; }
void SQLite::SetValue(const std::string& t, const std::string& k, int32_t v) { SetValue(t, k, std::to_string(v)); }
void SQLite::SetValue(const std::string& t, const std::string& k, bool v) { SetValue(t, k, std::string(v ? "1" : "0")); }
void SQLite::SetValue(const std::string& t, const std::string& k, float v) { SetValue(t, k, vorn::FormatFloat(v)); }
void SQLite::SetValue(const std::string& t, const std::string& k, double v) { SetValue(t, k, vorn::FormatDouble(v)); }
void SQLite::SetValue(const std::string& t, const std::string& k, int64_t v) { SetValue(t, k, std::to_string(v)); }

std::string SQLite::GetValue(const std::string& t, const std::string& k, const std::string& def) {
    auto& tab = tables_[t];
    auto it = tab.find(k);
    return it == tab.end() ? def : it->second;
}
int32_t SQLite::GetValue(const std::string& t, const std::string& k, int32_t def) {
    int32_t v = 0;
    return vorn::ParseInt32(GetValue(t, k, std::to_string(def)), v) ? v : 0;
}
bool SQLite::GetValue(const std::string& t, const std::string& k, bool def) {
    return GetValue(t, k, std::string(def ? "1" : "0")) == "1";
}
float SQLite::GetValue(const std::string& t, const std::string& k, float def) {
    double v = 0;
    return vorn::ParseDouble(GetValue(t, k, vorn::FormatFloat(def)), v) ? static_cast<float>(v) : 0.0f;
}
double SQLite::GetValue(const std::string& t, const std::string& k, double def) {
    double v = 0;
    return vorn::ParseDouble(GetValue(t, k, vorn::FormatDouble(def)), v) ? v : 0.0;
}
int64_t SQLite::GetValue(const std::string& t, const std::string& k, int64_t def) {
    int64_t v = 0;
    return vorn::ParseInt64(GetValue(t, k, std::to_string(def)), v) ? v : 0;
}

}  // namespace SQLiteExtension
