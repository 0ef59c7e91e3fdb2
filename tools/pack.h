#pragma once
// vorn-pack: subcommands register themselves, one file each.
#include <functional>
#include <string>
#include <vector>

namespace vorn::pack {

constexpr int kExitOk = 0, kExitFailure = 1, kExitUsage = 2;

struct Command {
    const char* name;
    const char* usage;
    std::function<int(int argc, char** argv)> run;
};
struct Registrar {
    Registrar(Command c);
};
const std::vector<Command>& Commands();

// A text progress bar on a terminal (nothing when stdout is not one).
void ShowProgress(const std::string& label, float fraction);
void EndProgress();

}  // namespace vorn::pack
