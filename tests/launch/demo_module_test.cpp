#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

std::string RunHost(const std::string& args, int* status) {
    std::string cmd = std::string(VORN_TEST_BINARY_DIR) + "/host/vorn-host " + args + " 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = ::pclose(p);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

}  // namespace

// The demo module, unpacked from the packaged "bytes.zip" on the first start,
// is verified with the key of the demo settings, loaded and runs the main page.
TEST(DemoModule, MainPageRunsOnTheLoadedGameCode) {
    vorn::test::TempDir data;
    int status = -1;
    std::string out = RunHost("run --demo --clock virtual -v --data " + data.path(), &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("LoadMetadataForAOTAssembly:Vorn.Core. mode:SuperSet ret:0"), std::string::npos) << out;
    EXPECT_NE(out.find("[GameLogic] registered MainApp_MainPage and MainApp_LoadingPage"), std::string::npos) << out;
    EXPECT_NE(out.find("[GameLogic] main page started"), std::string::npos) << out;

    ASSERT_TRUE(std::filesystem::exists(data / "mainapp.txt"));
    // A module changed after signing is refused; the host's stand-in page runs instead.
    std::filesystem::path module = data / "bytes/GameLogic.dll.bytes";
    auto size = std::filesystem::file_size(module);
    std::FILE* f = std::fopen(module.c_str(), "r+b");
    ASSERT_TRUE(f);
    std::fseek(f, static_cast<long>(size / 2), SEEK_SET);
    int c = std::fgetc(f);
    std::fseek(f, static_cast<long>(size / 2), SEEK_SET);
    std::fputc(c ^ 0x5a, f);
    std::fclose(f);
    out = RunHost("run --demo --clock virtual -v --data " + data.path(), &status);
    EXPECT_NE(out.find("signature does not verify"), std::string::npos) << out;
    EXPECT_EQ(out.find("[GameLogic] main page started"), std::string::npos) << out;
}

// The launch page asks for its bundle before the packaged content is unpacked: the demo
// ships the bundles it needs that early unpacked as well, so a fresh install's first run
// finds them, as every later run does.
TEST(DemoModule, FirstRunOfAFreshInstallFindsTheLaunchBundles) {
    vorn::test::TempDir data;
    int status = -1;
    std::string out = RunHost("run --demo --clock virtual --offline -v --data " + data.path(), &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("文件不存在"), std::string::npos) << out;
    EXPECT_NE(out.find("加载成功:mainapp/mainapp_loadingpage_assets.bndl"), std::string::npos) << out;
}
