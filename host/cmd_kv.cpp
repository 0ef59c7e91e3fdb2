// vorn-host kv: reads and writes the key-value store of a data folder.
#include <cstdio>
#include <cstring>
#include <string>

#include "vorn/common/sqlite.h"
#include "host/host.h"

namespace vorn::host {
namespace {

int Kv(int argc, char** argv) {
    auto opts = ParseOptions(argc, argv);
    if (!opts) return kExitUsage;
    auto& p = opts->positional;
    auto usage = [] {
        std::fprintf(stderr, "usage: vorn-host kv get|set|delete|contains TABLE KEY [VALUE] [--data DIR]\n");
        return kExitUsage;
    };
    if (p.size() < 3) return usage();
    const std::string& op = p[0];
    bool needsValue = op == "set";
    if (op != "get" && op != "set" && op != "delete" && op != "contains") return usage();
    if (p.size() != (needsValue ? 4u : 3u)) return usage();
    const std::string& table = p[1];
    const std::string& key = p[2];
    if (!SQLiteExtension::SQLite::IsValidTableName(table)) {
        std::fprintf(stderr, "vorn-host kv: '%s' is not a table name (letters, digits and _, not starting with a digit)\n",
                     table.c_str());
        return kExitUsage;
    }
    Session s;
    if (!StartSession(*opts, s)) return kExitFailure;
    auto& kv = SQLiteExtension::SQLite::Instance();
    if (!kv.isOpen()) return kExitFailure;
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

Registrar reg({"kv", "kv get|set|delete|contains TABLE KEY [VALUE] --data DIR", Kv});

}  // namespace
}  // namespace vorn::host
