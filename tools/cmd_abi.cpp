// vorn-pack abi DIR: writes the seven ABI descriptions of this shell build
// ("<module>.bytes") that ship beside a game code module built against it.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/pack.h"
#include "vorn/code/code_module.h"
#include "vorn/core/fs.h"

namespace vorn::pack {
namespace {

int Abi(int argc, char** argv) {
    Args a;
    if (!ParseArgs(argc, argv, {}, {}, a)) return kExitUsage;
    if (a.positional.size() != 1)
        return UsageError(a.positional.empty() ? "give the folder DIR"
                                               : "unexpected argument '" + a.positional[1] + "'");
    const std::string dir = a.positional[0];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return Fail("cannot make '" + dir + "': " + ec.message());
    for (const std::string& name : AotMetadataModules()) {
        std::string err, path = dir + "/" + name + ".bytes";
        if (!fs::WriteAtomic(path, DescribeModuleAbi(name), &err)) {
            return Fail(err);
        }
    }
    return kExitOk;
}

Registrar reg({"abi", "abi DIR", "write the ABI descriptions for a game module", Abi,
               "Writes the seven \"<module>.bytes\" ABI descriptions of this shell build into DIR; they ship\n"
               "beside the game code module in bytes/.\n"});

}  // namespace
}  // namespace vorn::pack
