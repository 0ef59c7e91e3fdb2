#pragma once
// Game code modules: shared libraries built against the shell's headers and
// loaded into the running process from their bytes.
//
// A module exports `VORN_MODULE_ENTRY { ... }`; the entry point receives the
// engine and registers its scenes, templates and components, returning 0 on
// success. The module's undefined symbols resolve against the running shell,
// which exports its public API (what carries VORN_API).
//
// The entry macro also records the module API version of the headers the
// module was built with ("VornModuleApiVersion"); the loader refuses a module
// whose version is not the shell's `kModuleApiVersion`. The version changes
// whenever a module built against the previous headers could misbehave in
// this shell: a public class changes its size or layout, a virtual function
// is added, removed or reordered, an exported function changes its signature
// or goes away, or inline code starts calling something new.
//
// Beside the module ship seven ABI descriptions of what it was built against
// (`AotMetadataModules()`, one file "<name>.bytes" each, written by
// `vorn-pack abi`). Loading one compares it with the running shell.
//
// Before a module is loaded its Ed25519 signature is checked against the
// public key of the settings: "module_public_key" (PEM text, or the path of a
// PEM file, relative paths from the packaged folder). "allow_unsigned_modules"
// (false by default; local development only) lets a module without a
// signature load; a signature that does not verify is never accepted.
#include <cstdint>
#include <string>
#include <vector>

#include "vorn/core/export.h"

namespace vorn {

class Engine;
class Settings;

constexpr int kModuleApiVersion = 3;

struct VORN_API ModuleContext {
    int apiVersion = kModuleApiVersion;
    Engine* engine = nullptr;
};

#define VORN_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#define VORN_MODULE_ENTRY                                                        \
    VORN_MODULE_EXPORT const int VornModuleApiVersion = vorn::kModuleApiVersion; \
    VORN_MODULE_EXPORT int VornModuleMain(vorn::ModuleContext* ctx)

// How an ABI description is compared: Consistent needs the same keys and
// values; SuperSet accepts a description with more keys than the shell's.
enum class MetadataMode { Consistent = 0, SuperSet = 1 };
VORN_API const char* MetadataModeName(MetadataMode mode);

// Results of loading an ABI description.
enum MetadataError : int {
    kMetadataOk = 0,
    kMetadataBadFormat = 1,      // not a JSON object with a "module" name
    kMetadataUnknownModule = 2,  // a module the shell does not describe
    kMetadataMismatch = 3,       // built against another form of that module
};

// The seven modules, in loading order: the C++ standard library, the C
// library, the bundle module, the engine core, the UI module, the base
// library and the tweening library.
VORN_API const std::vector<std::string>& AotMetadataModules();
// The running shell's description of one of them (a JSON text; empty for an unknown name).
VORN_API std::string DescribeModuleAbi(const std::string& name);

class VORN_API CodeLoader {
public:
    static int LoadMetadataForAOTAssembly(const std::vector<uint8_t>& bytes, MetadataMode mode);
    // Checks the signature (see above). False with `error` set when the module may not load.
    static bool VerifyModule(const Settings& settings, const std::string& packagedFolder,
                             const std::vector<uint8_t>& module, const std::vector<uint8_t>* signature,
                             std::string* error);
    // Loads the module from memory and runs its entry point. The module stays
    // loaded for the life of the process (its code backs what it registered).
    static bool LoadModule(Engine& engine, const std::vector<uint8_t>& module, const std::string& name,
                           std::string* error);
};

}  // namespace vorn
