// vorn-pack abi DIR: writes the seven ABI descriptions of this shell build
// ("<module>.bytes") that ship beside a game code module built against it.
#include <cstdio>
#include <filesystem>
#include <string>

#include "vorn/code/code_module.h"
#include "vorn/core/fs.h"
#include "tools/pack.h"

namespace vorn::pack {
namespace {

int Abi(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: vorn-pack abi DIR\n");
        return kExitUsage;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[0], ec);
    for (const std::string& name : AotMetadataModules()) {
        std::string err, path = std::string(argv[0]) + "/" + name + ".bytes";
        if (!fs::WriteAtomic(path, DescribeModuleAbi(name), &err)) {
            std::fprintf(stderr, "vorn-pack abi: %s\n", err.c_str());
            return kExitFailure;
        }
    }
    return kExitOk;
}

Registrar reg({"abi", "abi DIR                               write the ABI descriptions for a game module", Abi});

}  // namespace
}  // namespace vorn::pack
