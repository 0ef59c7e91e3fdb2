/*
 * Holds text values in a map of maps, addressed by table name and then key. The overload that runs
 * is picked by the type of the value or of the default, so a caller chooses the stored or returned
 * type by the argument it passes. Code reaches the store through Instance, which hands out a
 * reference.
 */
#pragma once
// The key-value store: string pairs in named tables, typed accessors that
// store everything as text. (This first form keeps the tables in memory; the
// SQLite-backed form replaces the body, not the interface.)
#include <cstdint>
#include <map>
#include <string>

namespace SQLiteExtension {

class SQLite {
public:
    static SQLite& Instance();

    void Open();
    void CloseDB();
    void CreateTable(const std::string& table);
    void DeleteTable(const std::string& table);
    bool ContainKey(const std::string& table, const std::string& key);
    void Delete(const std::string& table, const std::string& key);

    void SetValue(const std::string& table, const std::string& key, const std::string& value);
    // Without this overload a string literal would go to the bool version, because pointer to bool
    // is a built-in conversion and beats the conversion to std::string. The pointer must not be
    // null.
    void SetValue(const std::string& table, const std::string& key, const char* value) {
        SetValue(table, key, std::string(value));
    }
    void SetValue(const std::string& table, const std::string& key, int32_t value);
    void SetValue(const std::string& table, const std::string& key, bool value);
    void SetValue(const std::string& table, const std::string& key, float value);
    void SetValue(const std::string& table, const std::string& key, double value);
    void SetValue(const std::string& table, const std::string& key, int64_t value);

    std::string GetValue(const std::string& table, const std::string& key, const std::string& def);
    // Catches literal defaults for the same reason as in SetValue: "abc" would otherwise select
    // the bool overload and return a bool.
    std::string GetValue(const std::string& table, const std::string& key, const char* def) {
        return GetValue(table, key, std::string(def));
    }
    int32_t GetValue(const std::string& table, const std::string& key, int32_t def);
    bool GetValue(const std::string& table, const std::string& key, bool def);
    float GetValue(const std::string& table, const std::string& key, float def);
    double GetValue(const std::string& table, const std::string& key, double def);
    int64_t GetValue(const std::string& table, const std::string& key, int64_t def);

private:
    // Table name to key to text value.
    std::map<std::string, std::map<std::string, std::string>> tables_;
};

}  // namespace SQLiteExtension
