// vorn-pack sign MODULE --key PEM: writes MODULE.sig, the Ed25519 signature of
// the module's bytes made with the private key in the PEM file.
#include <cstdio>
#include <cstring>
#include <string>

#include "vorn/core/fs.h"
#include "platform/io/digest.h"
#include "tools/pack.h"

namespace vorn::pack {
namespace {

int Sign(int argc, char** argv) {
    std::string module, key;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--key") == 0 && i + 1 < argc) key = argv[++i];
        else if (argv[i][0] != '-' && module.empty()) module = argv[i];
        else {
            std::fprintf(stderr, "vorn-pack sign: unexpected argument '%s'\n", argv[i]);
            return kExitUsage;
        }
    }
    if (module.empty() || key.empty()) {
        std::fprintf(stderr, "usage: vorn-pack sign MODULE --key PEM\n");
        return kExitUsage;
    }
    std::string err;
    auto pem = fs::ReadText(key, &err);
    if (!pem) {
        std::fprintf(stderr, "vorn-pack sign: %s\n", err.c_str());
        return kExitFailure;
    }
    auto bytes = fs::ReadBytes(module, &err);
    if (!bytes) {
        std::fprintf(stderr, "vorn-pack sign: %s\n", err.c_str());
        return kExitFailure;
    }
    auto sig = Ed25519Sign(*pem, *bytes, &err);
    if (!sig) {
        std::fprintf(stderr, "vorn-pack sign: cannot sign with %s: %s\n", key.c_str(), err.c_str());
        return kExitFailure;
    }
    if (!fs::WriteAtomic(module + ".sig", std::string(sig->begin(), sig->end()), &err)) {
        std::fprintf(stderr, "vorn-pack sign: %s\n", err.c_str());
        return kExitFailure;
    }
    std::printf("signed %s -> %s.sig\n", module.c_str(), module.c_str());
    return kExitOk;
}

Registrar reg({"sign", "sign MODULE --key PEM              write MODULE.sig (Ed25519)", Sign});

}  // namespace
}  // namespace vorn::pack
