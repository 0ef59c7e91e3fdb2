// vorn-pack keygen PRIVATE PUBLIC: a new Ed25519 key pair as PEM files (the
// private one readable by its owner only).
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "vorn/core/fs.h"
#include "platform/io/digest.h"
#include "tools/pack.h"

namespace vorn::pack {
namespace {

int Keygen(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorn-pack keygen PRIVATE_PEM PUBLIC_PEM\n");
        return kExitUsage;
    }
    std::string priv, pub, err;
    if (!Ed25519Generate(priv, pub)) {
        std::fprintf(stderr, "vorn-pack keygen: cannot make a key pair\n");
        return kExitFailure;
    }
    if (!fs::WriteAtomic(argv[0], priv, &err) || ::chmod(argv[0], 0600) != 0 || !fs::WriteAtomic(argv[1], pub, &err)) {
        std::fprintf(stderr, "vorn-pack keygen: %s\n", err.empty() ? "cannot write the keys" : err.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

Registrar reg({"keygen", "keygen PRIVATE_PEM PUBLIC_PEM         make an Ed25519 key pair", Keygen});

}  // namespace
}  // namespace vorn::pack
