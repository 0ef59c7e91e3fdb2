// vorn-pack sign MODULE --key PEM: writes MODULE.sig, the Ed25519 signature of
// the module's bytes made with the private key in the PEM file.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/io/digest.h"
#include "tools/pack.h"
#include "vorn/core/fs.h"

namespace vorn::pack {
namespace {

int Sign(int argc, char** argv) {
    Args a;
    if (!ParseArgs(argc, argv, {"key"}, {}, a)) return kExitUsage;
    if (a.positional.size() != 1)
        return UsageError(a.positional.empty() ? "give the MODULE to sign"
                                               : "unexpected argument '" + a.positional[1] + "'");
    if (!a.Has("key")) return UsageError("give the private key: --key PEM");
    const std::string module = a.positional[0], key = a.Get("key");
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

Registrar reg({"sign", "sign MODULE --key PEM", "write MODULE.sig (Ed25519)", Sign,
               "Signs the module's bytes with the private key of the PEM file (from vorn-pack keygen).\n"});

}  // namespace
}  // namespace vorn::pack
