/*
 * Runs the code loader against real module files laid out in temporary folders. The fixture writes
 * metadata, a module and its signature the way the loader expects them, then each test spoils one
 * part and checks the result and the log. Metadata mismatches are logged without stopping the
 * load, whereas a missing file, a bad signature or another API version does stop it. Whether the
 * module's own code ran is seen from the line its entry function logs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/io/digest.h"
#include "support/temp_dir.h"
#include "vorn/code/code_module.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"
#include "vorn/launch/load_dll.h"

using namespace vorn;
using vorn::test::TempDir;

namespace {

// A file that cannot be read gives an empty string, so callers assert that the result is not empty
// before using it.
std::string ReadAll(const std::string& path) {
    auto b = fs::ReadBytes(path);
    return b ? std::string(b->begin(), b->end()) : std::string();
}

// data stands for the persistent folder, where the modules and metadata lie, and packaged for the
// streaming assets folder. Each test gets a new key pair, whose public half goes into the
// settings.
struct CodeLoaderTest : ::testing::Test {
    TempDir packaged, data;
    Engine engine;
    std::string priv, pub;
    std::string module = ReadAll(VORN_TEST_MODULE_PATH);

    void SetUp() override {
        Log::SetConsoleEnabled(false);
        ASSERT_FALSE(module.empty());
        ASSERT_TRUE(Ed25519Generate(priv, pub));
        engine.app().persistentDataPath = data.path();
        engine.app().streamingAssetsPath = packaged.path();
        engine.settings().Set("module_public_key", pub);
        // The descriptions come from the running build itself, so they match it, and a test needs
        // to overwrite or remove only the file it is about.
        for (const std::string& name : AotMetadataModules())
            data.Write("bytes/" + name + ".bytes", DescribeModuleAbi(name));
    }
    // Writes the given bytes as the module. With sign false, a signature file from an earlier call
    // stays where it is, so a test that wants none has to remove it itself.
    void PutModule(const std::string& bytes, bool sign = true) {
        data.Write("bytes/GameLogic.dll.bytes", bytes);
        if (!sign) return;
        // The signature is made over the untouched module and not over bytes, so altered bytes end
        // up beside a signature that does not fit them.
        auto sig = Ed25519Sign(priv, std::vector<uint8_t>(module.begin(), module.end()));
        ASSERT_TRUE(sig);
        data.Write("bytes/GameLogic.dll.bytes.sig", std::string(sig->begin(), sig->end()));
    }
    bool RunLoader() {
        GameObject* go = engine.CreateObject("LoadDll");
        // The component is added while the object is inactive, so it is enabled only by the
        // SetActive(true) that follows.
        go->SetActive(false);
        auto* l = go->AddComponent<LoadDll>();
        go->SetActive(true);
        // The whole load has to finish within this one frame, since loaded is read straight
        // afterwards.
        engine.Step();  // its first frame
        return l->loaded;
    }
};

}  // namespace

TEST_F(CodeLoaderTest, SignedModuleLoadsAndRegistersItsScenes) {
    PutModule(module);
    LogCapture logs;
    ASSERT_TRUE(RunLoader()) << testing::PrintToString(logs.Texts());
    for (const std::string& name : AotMetadataModules())
        EXPECT_TRUE(logs.Contains("LoadMetadataForAOTAssembly:" + name + ". mode:SuperSet ret:0")) << name;
    // Metadata has to be loaded before the module's entry function runs, and the order of the log
    // lines shows it.
    EXPECT_LT(logs.IndexOf("LoadMetadataForAOTAssembly:Vorn.Tween"), logs.IndexOf("test module registered"));
    EXPECT_TRUE(engine.HasScene("ModuleScene"));
    ASSERT_TRUE(engine.HasTemplate("ModuleThing"));
    engine.Instantiate("ModuleThing");
    engine.Step();
    engine.LoadScene("ModuleScene");
    // The scene change happens in a frame and not inside LoadScene; two frames leave room for the
    // change and for the new object's Start.
    engine.RunFrames(2);
    EXPECT_TRUE(logs.Contains("module component started on ModuleThing(Clone)"));
    EXPECT_TRUE(logs.Contains("module component started on ModuleRoot"));
    // Nothing of the module was written anywhere on disk by the loader.
    size_t files = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(data.path())) files += e.is_regular_file();
    // The fixture wrote one file per metadata module plus the module and its signature, hence the
    // 2. An unpacked copy left in the folder would raise the count.
    EXPECT_EQ(files, AotMetadataModules().size() + 2);
}

TEST_F(CodeLoaderTest, TamperedOrUnsignedModulesAreRefused) {
    struct Case {
        const char* what;
        bool tamper, sign, allowUnsigned, wrongKey;
        bool loads;
        const char* error;
    };
    // Allowing unsigned modules excuses only a missing signature, as in the last row. A signature
    // that is present must verify even then, as the second row shows.
    const Case cases[] = {
        {"tampered", true, true, false, false, false, "signature does not verify"},
        {"tampered, unsigned allowed", true, true, true, false, false, "signature does not verify"},
        {"other key", false, true, false, true, false, "signature does not verify"},
        {"no signature", false, false, false, false, false, "has no signature"},
        {"no signature, unsigned allowed", false, false, true, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The signature of the previous case would otherwise remain beside the module in the cases
        // that want none. Removing a file that does not exist is no error.
        std::filesystem::remove(data / "bytes/GameLogic.dll.bytes.sig");
        std::string bytes = module;
        // Flipping bits of one byte in the middle keeps the length, so only the signature can tell
        // the difference.
        if (c.tamper) bytes[bytes.size() / 2] ^= 0x5a;
        PutModule(bytes, c.sign);
        engine.settings().Set("allow_unsigned_modules", c.allowUnsigned);
        // The other key is a valid one that did not make the signature, so the failure comes from
        // verifying and not from reading the key.
        if (c.wrongKey) {
            std::string p2, pub2;
            Ed25519Generate(p2, pub2);
            engine.settings().Set("module_public_key", pub2);
        } else {
            // The settings outlive a case, so the right key has to be put back after one that
            // changed it.
            engine.settings().Set("module_public_key", pub);
        }
        LogCapture logs;
        EXPECT_EQ(RunLoader(), c.loads);
        if (!c.loads) {
            EXPECT_TRUE(logs.Contains(c.error)) << testing::PrintToString(logs.Texts());
            // The entry function logs this line, so its absence shows that the refused module's
            // code was not run.
            EXPECT_FALSE(logs.Contains("test module registered"));
        }
    }
}

TEST_F(CodeLoaderTest, PublicKeyFromAFileInThePackagedFolder) {
    packaged.Write("keys/module.pem", pub);
    // The setting takes either the key itself or a path, which is looked up in the packaged
    // folder.
    engine.settings().Set("module_public_key", "keys/module.pem");
    PutModule(module);
    EXPECT_TRUE(RunLoader());
}

TEST_F(CodeLoaderTest, MismatchingMetadataIsLoggedAndLoadingGoesOn) {
    auto core = nlohmann::json::parse(DescribeModuleAbi("Vorn.Core"));
    // A changed layout gives the result 3, yet loading goes on and RunLoader still succeeds.
    core["layout"] = "1/1";
    data.Write("bytes/Vorn.Core.bytes", core.dump());
    auto ui = nlohmann::json::parse(DescribeModuleAbi("Vorn.UI"));
    ui["extra"] = "more than the shell knows";  // a superset is compatible
    data.Write("bytes/Vorn.UI.bytes", ui.dump());
    data.Write("bytes/libc.bytes", "not json");
    PutModule(module);
    LogCapture logs;
    EXPECT_TRUE(RunLoader());
    EXPECT_TRUE(logs.Contains("LoadMetadataForAOTAssembly:Vorn.Core. mode:SuperSet ret:3"));
    EXPECT_TRUE(logs.Contains("LoadMetadataForAOTAssembly:Vorn.UI. mode:SuperSet ret:0"));
    EXPECT_TRUE(logs.Contains("LoadMetadataForAOTAssembly:libc. mode:SuperSet ret:1"));
    std::string uiText = ui.dump();
    // The same description that passed as a superset is a mismatch here, because this mode does
    // not accept the extra field.
    EXPECT_EQ(CodeLoader::LoadMetadataForAOTAssembly(std::vector<uint8_t>(uiText.begin(), uiText.end()),
                                                     MetadataMode::Consistent),
              kMetadataMismatch);
    // Valid JSON that names a module the shell does not have gets a result of its own, apart from
    // text that cannot be parsed.
    std::string unknown = R"({"module":"Other"})";
    EXPECT_EQ(CodeLoader::LoadMetadataForAOTAssembly(std::vector<uint8_t>(unknown.begin(), unknown.end()),
                                                     MetadataMode::SuperSet),
              kMetadataUnknownModule);
}

TEST_F(CodeLoaderTest, MissingFilesEndTheLoadAtThatFile) {
    PutModule(module);
    // The files are read one after another, with libc before this one and Vorn.Core after it. The
    // log lines checked below therefore show just where the load stopped.
    std::filesystem::remove(data / "bytes/Vorn.Bundle.bytes");
    {
        LogCapture logs;
        EXPECT_FALSE(RunLoader());
        EXPECT_TRUE(logs.Contains("LoadMetadataForAOTAssembly:libc. mode:SuperSet ret:0"));
        EXPECT_TRUE(logs.Contains("Vorn.Bundle.bytes"));
        EXPECT_FALSE(logs.Contains("LoadMetadataForAOTAssembly:Vorn.Core"));
        EXPECT_FALSE(logs.Contains("test module registered"));
    }
    // With the metadata complete again, the load gets as far as the module file, which is the one
    // missing now.
    data.Write("bytes/Vorn.Bundle.bytes", DescribeModuleAbi("Vorn.Bundle"));
    std::filesystem::remove(data / "bytes/GameLogic.dll.bytes");
    LogCapture logs;
    EXPECT_FALSE(RunLoader());
    EXPECT_TRUE(logs.Contains("cannot read " + (data / "bytes/GameLogic.dll.bytes")));
    // Bytes that are no module at all are refused by the loader, not a crash.
    std::string junk = "not a module";
    // Unsigned modules are allowed and the signature is removed so that the junk gets past the
    // signature check and reaches the dynamic loader, whose refusal is the one tested.
    engine.settings().Set("allow_unsigned_modules", true);
    data.Write("bytes/GameLogic.dll.bytes", junk);
    std::filesystem::remove(data / "bytes/GameLogic.dll.bytes.sig");
    LogCapture logs2;
    EXPECT_FALSE(RunLoader());
    EXPECT_TRUE(logs2.Contains("cannot load the module"));
}

TEST_F(CodeLoaderTest, ModuleOfAnotherApiVersionIsRefusedWithBothVersions) {
    struct Case {
        const char* path;
        std::string error;
    };
    // The first module states a version one lower than the shell's and its error must name both
    // numbers; the second states none.
    const Case cases[] = {
        {VORN_OLD_API_MODULE_PATH, "the module was built for module API version " +
                                       std::to_string(kModuleApiVersion - 1) + ", this shell has version " +
                                       std::to_string(kModuleApiVersion)},
        {VORN_UNVERSIONED_MODULE_PATH, "the module does not state its module API version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string bytes = ReadAll(c.path);
        ASSERT_FALSE(bytes.empty());
        LogCapture logs;
        std::string error;
        // LoadModule is called directly, without the LoadDll component, so no metadata or
        // signature files take part.
        EXPECT_FALSE(CodeLoader::LoadModule(engine, std::vector<uint8_t>(bytes.begin(), bytes.end()), "Old", &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // The version must be checked before the entry function is called; this line would be
        // logged by the refused module's entry.
        EXPECT_FALSE(logs.Contains("stated-version module ran"));
    }
    // A refused module may stay mapped: the next module still loads as itself.
    std::vector<uint8_t> good(module.begin(), module.end());
    std::string error;
    LogCapture logs;
    EXPECT_TRUE(CodeLoader::LoadModule(engine, good, "GameLogic.dll", &error)) << error;
    // The line comes from the good module's own entry, so the loader did not hand back one of the
    // modules refused before.
    EXPECT_TRUE(logs.Contains("test module registered"));
}
