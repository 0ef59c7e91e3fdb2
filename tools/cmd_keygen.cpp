// vorn-pack keygen PRIVATE PUBLIC: a new Ed25519 key pair as PEM files (the
// private one readable by its owner only).
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/io/digest.h"
#include "tools/pack.h"
#include "vorn/core/fs.h"

namespace vorn::pack {
namespace {

int Keygen(int argc, char** argv) {
    Args a;
    if (!ParseArgs(argc, argv, {}, {}, a)) return kExitUsage;
    if (a.positional.size() != 2)
        return UsageError(a.positional.size() < 2 ? "missing arguments: give PRIVATE_PEM PUBLIC_PEM"
                                                  : "unexpected argument '" + a.positional[2] + "'");
    const std::string privPath = a.positional[0], pubPath = a.positional[1];
    std::string priv, pub, err;
    if (!Ed25519Generate(priv, pub)) {
        std::fprintf(stderr, "vorn-pack keygen: cannot make a key pair\n");
        return kExitFailure;
    }
    if (!fs::WriteAtomic(privPath, priv, &err) || ::chmod(privPath.c_str(), 0600) != 0 ||
        !fs::WriteAtomic(pubPath, pub, &err)) {
        std::fprintf(stderr, "vorn-pack keygen: %s\n", err.empty() ? "cannot write the keys" : err.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

Registrar reg({"keygen", "keygen PRIVATE_PEM PUBLIC_PEM", "make an Ed25519 key pair", Keygen,
               "Writes a new Ed25519 key pair as PEM files (the private one readable by its owner only).\n"
               "The public key goes into shell_settings.json as \"module_public_key\".\n"});

}  // namespace
}  // namespace vorn::pack
