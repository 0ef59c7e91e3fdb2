#include "vorn/code/code_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/io/digest.h"
#include "vorn/bundle/asset_bundle.h"
#include "vorn/core/engine.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"
#include "vorn/io/json.h"
#include "vorn/tween/tween.h"
#include "vorn/ui/button.h"
#include "vorn/ui/canvas.h"
#include "vorn/ui/event_system.h"
#include "vorn/ui/image.h"
#include "vorn/ui/text.h"

namespace vorn {

namespace {
// Clang is tested first because it defines __GNUC__ too. With the major version alone, minor
// releases of one compiler compare equal.
std::string Compiler() {
#if defined(__clang__)
    return "clang-" + std::to_string(__clang_major__);
#elif defined(__GNUC__)
    return "gcc-" + std::to_string(__GNUC__);
#else
    return "other";
#endif
}

// Joins size/alignment pairs in the order of T: types of 32 and 24 bytes, both aligned to 8, give
// "32/8,24/8". Adding or reordering types in a list changes the text, so descriptions written
// before then no longer match.
template <class... T>
std::string Layout() {
    std::string out;
    ((out += (out.empty() ? "" : ",") + std::to_string(sizeof(T)) + "/" + std::to_string(alignof(T))), ...);
    return out;
}

// An unknown name gives a JSON null, which both callers test for. A name added to
// AotMetadataModules needs a branch here as well.
nlohmann::json Describe(const std::string& name) {
    nlohmann::json d = {{"module", name}, {"compiler", Compiler()}};
    if (name == "libstdc++") {
#ifdef __GLIBCXX__
        d["release"] = _GLIBCXX_RELEASE;
        d["cxx11_abi"] = _GLIBCXX_USE_CXX11_ABI;
#endif
        d["layout"] = Layout<std::string, std::vector<int>, std::function<void()>, std::shared_ptr<int>>();
    } else if (name == "libc") {
#ifdef __GLIBC__
        // These macros give the version of the headers at build time, not that of the library
        // found at run time.
        d["glibc"] = std::to_string(__GLIBC__) + "." + std::to_string(__GLIBC_MINOR__);
#endif
    } else if (name == "Vorn.Bundle") {
        d["layout"] = Layout<AssetBundle>();
    } else if (name == "Vorn.Core") {
        d["api"] = kModuleApiVersion;
        d["layout"] = Layout<Object, GameObject, Component, Transform, RectTransform, Engine, ModuleContext>();
    } else if (name == "Vorn.UI") {
        d["layout"] = Layout<Graphic, Image, RawImage, Text, Button, Canvas, EventSystem, PointerEventData>();
    } else if (name == "Vorn.Base") {
        d["layout"] = Layout<Settings, AppInfo, Preferences>();
    } else if (name == "Vorn.Tween") {
        d["layout"] = Layout<Tweener>();
    } else {
        return nullptr;
    }
    return d;
}

std::mutex g_modulesMutex;
std::vector<void*> g_modules;  // never closed: registered scenes and components run their code
}  // namespace

const char* MetadataModeName(MetadataMode mode) { return mode == MetadataMode::SuperSet ? "SuperSet" : "Consistent"; }

const std::vector<std::string>& AotMetadataModules() {
    static const std::vector<std::string> names = {"libstdc++", "libc",      "Vorn.Bundle", "Vorn.Core",
                                                   "Vorn.UI",   "Vorn.Base", "Vorn.Tween"};
    return names;
}

// The JSON object keeps its keys sorted, so equal builds give the same text byte for byte.
std::string DescribeModuleAbi(const std::string& name) {
    nlohmann::json d = Describe(name);
    return d.is_null() ? std::string() : d.dump(2) + "\n";
}

int CodeLoader::LoadMetadataForAOTAssembly(const std::vector<uint8_t>& bytes, MetadataMode mode) {
    nlohmann::json given = ParseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
                               .value_or(nlohmann::json(nlohmann::json::value_t::discarded));
    if (given.is_discarded() || !given.is_object() || !given.contains("module") || !given["module"].is_string())
        return kMetadataBadFormat;
    nlohmann::json mine = Describe(given["module"].get<std::string>());
    if (mine.is_null()) return kMetadataUnknownModule;
    for (auto& [key, value] : mine.items())
        if (!given.contains(key) || given[key] != value) return kMetadataMismatch;
    if (mode == MetadataMode::Consistent && given.size() != mine.size()) return kMetadataMismatch;
    return kMetadataOk;
}

bool CodeLoader::VerifyModule(const Settings& settings, const std::string& packagedFolder,
                              const std::vector<uint8_t>& module, const std::vector<uint8_t>* signature,
                              std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    bool allowUnsigned = settings.Get<bool>("allow_unsigned_modules", false);
    // A null pointer means that no signature was supplied, and the setting covers that case alone.
    // A signature that is present goes on to the check whatever the setting says.
    if (!signature) {
        if (allowUnsigned) {
            Log::Warning("[CodeLoader] loading an unsigned module (allow_unsigned_modules is set)");
            return true;
        }
        return fail("the module has no signature");
    }
    std::string key = settings.GetString("module_public_key");
    if (key.empty()) return fail("no module_public_key in the settings");
    // Tests the start of the string only: PEM text is used directly and anything else is taken as
    // a path. With the folder "/pkg", "keys/a.pem" becomes "/pkg/keys/a.pem"; with an empty folder
    // it is resolved from the working directory.
    if (key.rfind("-----BEGIN", 0) != 0) {
        std::filesystem::path p(key);
        if (p.is_relative() && !packagedFolder.empty()) p = std::filesystem::path(packagedFolder) / p;
        std::string err;
        auto text = fs::ReadText(p.string(), &err);
        if (!text) return fail("cannot read the module public key: " + err);
        key = *text;
    }
    std::string err;
    if (!Ed25519Verify(key, module, *signature, &err))
        return fail("the module signature does not verify" + (err.empty() ? std::string() : ": " + err));
    return true;
}

bool CodeLoader::LoadModule(Engine& engine, const std::vector<uint8_t>& module, const std::string& name,
                            std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // The bytes go to an anonymous in-memory file, sealed against change, and
    // the dynamic loader maps it from there: no copy on disk.
    int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return fail(std::string("memfd_create: ") + std::strerror(errno));
    size_t off = 0;
    while (off < module.size()) {
        ssize_t n = ::write(fd, module.data() + off, module.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int e = errno;
            ::close(fd);
            return fail(std::string("cannot write the module to memory: ") + std::strerror(e));
        }
        off += static_cast<size_t>(n);
    }
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The dynamic loader knows a loaded module by its path: a later load from a
    // reused descriptor number would be handed the earlier module. A loaded
    // module's descriptor therefore stays open (modules are never unloaded).
    if (!handle) ::close(fd);
    if (!handle) {
        const char* why = ::dlerror();
        std::string text = std::string("cannot load the module: ") + (why ? why : "unknown error");
        if (text.find("undefined symbol") != std::string::npos)
            text += " (a module built against other shell headers, not module API version " +
                    std::to_string(kModuleApiVersion) + ", cannot load)";
        return fail(text);
    }
    // A refused module stays mapped with its descriptor open, as a loaded one
    // does: the loader cannot always unload it (a module with process-wide
    // statics of inline code is never unloaded), and a later load from the
    // same descriptor number would then be handed this module.
    auto refuse = [&](const std::string& why) {
        std::lock_guard<std::mutex> lock(g_modulesMutex);
        g_modules.push_back(handle);
        return fail(why);
    };
    // The headers a module was built with must be this shell's: its inline
    // code and class layouts are compiled in.
    auto* version = static_cast<const int*>(::dlsym(handle, "VornModuleApiVersion"));
    if (!version)
        return refuse(
            "the module does not state its module API version (no VornModuleApiVersion); rebuild it "
            "against this shell's headers (module API version " +
            std::to_string(kModuleApiVersion) + ")");
    if (*version != kModuleApiVersion)
        return refuse("the module was built for module API version " + std::to_string(*version) +
                      ", this shell has version " + std::to_string(kModuleApiVersion) +
                      "; rebuild the module against this shell's headers");
    using Entry = int (*)(ModuleContext*);
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, "VornModuleMain"));
    if (!entry) return refuse("the module has no entry point VornModuleMain");
    {
        std::lock_guard<std::mutex> lock(g_modulesMutex);
        g_modules.push_back(handle);
    }
    ModuleContext ctx;
    ctx.engine = &engine;
    int rc = -1;
    try {
        rc = entry(&ctx);
    } catch (const std::exception& e) {
        return fail(std::string("the module's entry point failed: ") + e.what());
    } catch (...) {
        return fail("the module's entry point failed");
    }
    if (rc != 0) return fail("the module's entry point returned " + std::to_string(rc));
    return true;
}

}  // namespace vorn
