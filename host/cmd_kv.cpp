// vorn-host kv: reads and writes the key-value store of a data folder.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/host.h"
#include "vorn/common/sqlite.h"

namespace vorn::host {
namespace {

int Kv(int argc, char** argv) {
    auto opts = ParseOptions(argc, argv);
    if (!opts) return kExitUsage;
    auto& p = opts->positional;
    if (p.empty()) return UsageError("give an operation: get, set, delete or contains");
    const std::string& op = p[0];
    bool needsValue = op == "set";
    if (op != "get" && op != "set" && op != "delete" && op != "contains")
        return UsageError("unknown operation '" + op + "' (get, set, delete or contains)");
    if (p.size() != (needsValue ? 4u : 3u))
        return UsageError(op + (needsValue ? " takes TABLE KEY VALUE" : " takes TABLE KEY"));
    const std::string& table = p[1];
    const std::string& key = p[2];
    if (!SQLiteExtension::SQLite::IsValidTableName(table))
        return UsageError("'" + table + "' is not a table name (letters, digits and _, not starting with a digit)");
    Session s;
    if (int rc = StartSession(*opts, s)) return rc;
    auto& kv = SQLiteExtension::SQLite::Instance();
    if (!kv.isOpen()) return Failure("cannot open the store in '" + s.engine->app().persistentDataPath + "'");
    if (op == "get") {
        if (!kv.ContainKey(table, key)) return kExitFailure;
        std::string v = kv.GetValue(table, key, std::string());
        std::fwrite(v.data(), 1, v.size(), stdout);
        std::fputc('\n', stdout);
        return kExitOk;
    }
    if (op == "contains") return kv.ContainKey(table, key) ? kExitOk : kExitFailure;
    if (op == "set") return kv.SetValue(table, key, p[3]) ? kExitOk : kExitFailure;
    return kv.Delete(table, key) ? kExitOk : kExitFailure;
}

const char* kKvHelp =
    "Reads and writes the key-value store \"data.db\" of the data folder. get prints the value;\n"
    "exit 1 when get or contains finds no key. Without --data a fresh temporary folder is used.\n";

Registrar reg({"kv", "kv get|set|delete|contains TABLE KEY [VALUE]", "the key-value store", Kv, kKvHelp});

}  // namespace
}  // namespace vorn::host
