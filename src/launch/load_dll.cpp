/*
 * Loads the game code module from the bytes folder under the persistent data path. StartGame first
 * loads the metadata files, then reads the module, has it verified and only then loads it. The
 * first failed step is logged and ends the run with false.
 */
#include "vorn/launch/load_dll.h"

#include "vorn/code/code_module.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"

namespace vorn {

namespace {
constexpr const char* kModuleFile = "GameLogic.dll.bytes";

std::string BytesFolder() { return Engine::Current().app().persistentDataPath + "/bytes/"; }
}  // namespace

// A file that cannot be read stops the loop, but the loader's return code is only logged and does
// not count as a failure.
bool LoadDll::LoadMetadataForAOTAssemblies() {
    const MetadataMode mode = MetadataMode::SuperSet;
    for (const std::string& name : AotMetadataModules()) {
        std::string path = BytesFolder() + name + ".bytes";
        std::string err;
        auto bytes = fs::ReadBytes(path, &err);
        if (!bytes) {
            Log::Error("[LoadDll] cannot read " + path + ": " + err);
            return false;
        }
        int ret = CodeLoader::LoadMetadataForAOTAssembly(*bytes, mode);
        Log::Info("LoadMetadataForAOTAssembly:" + name + ". mode:" + MetadataModeName(mode) +
                  " ret:" + std::to_string(ret));
    }
    return true;
}

bool LoadDll::StartGame() {
    if (!LoadMetadataForAOTAssemblies()) return false;
    std::string path = BytesFolder() + kModuleFile;
    std::string err;
    auto module = fs::ReadBytes(path, &err);
    if (!module) {
        Log::Error("[LoadDll] cannot read " + path + ": " + err);
        return false;
    }
    // The signature is optional at this point: with no .sig file, VerifyModule gets a null pointer
    // and decides. A .sig that exists but cannot be read is an error, so it is not mistaken for an
    // absent one.
    std::optional<std::vector<uint8_t>> sig;
    if (fs::Exists(path + ".sig")) {
        sig = fs::ReadBytes(path + ".sig", &err);
        if (!sig) {
            Log::Error("[LoadDll] cannot read " + path + ".sig: " + err);
            return false;
        }
    }
    if (!CodeLoader::VerifyModule(engine().settings(), engine().app().streamingAssetsPath, *module,
                                  sig ? &*sig : nullptr, &err)) {
        Log::Error("[LoadDll] " + std::string(kModuleFile) + " not loaded: " + err);
        return false;
    }
    // Works on the same buffer that was verified, with no second read of the file in between.
    if (!CodeLoader::LoadModule(engine(), *module, "GameLogic.dll", &err)) {
        Log::Error("[LoadDll] " + std::string(kModuleFile) + " not loaded: " + err);
        return false;
    }
    loaded = true;
    Log::Info("[LoadDll] game code module loaded");
    return true;
}

}  // namespace vorn
