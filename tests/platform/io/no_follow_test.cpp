// The no-follow walk of the file helpers: a symbolic link planted under the
// data folder is an error for every helper, and nothing outside changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "vorn/core/fs.h"

using namespace vorn;
namespace sfs = std::filesystem;

TEST(NoFollowWalk, PlantedLinksAreErrorsForEveryHelper) {
    test::TempDir t;
    const std::string data = t / "data", outside = t / "outside";
    sfs::create_directories(data);
    t.Write("outside/f.txt", "outside");
    t.Write("outside/f.txt_", "outside");
    sfs::create_directory_symlink(outside, data + "/pack");        // a planted folder link
    sfs::create_symlink(outside + "/f.txt", data + "/list.txt_");  // a planted link at a temporary name
    sfs::create_symlink(outside + "/f.txt", data + "/file.bin");   // a planted link at a file name
    struct Case {
        const char* name;
        std::function<bool(std::string*)> run;
    };
    const std::vector<Case> cases = {
        {"open for writing",
         [&](std::string* e) {
             return bool(fs::OpenFileBeneath(data, data + "/pack/new.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644, e));
         }},
        {"open a linked file",
         [&](std::string* e) { return bool(fs::OpenFileBeneath(data, data + "/file.bin", O_WRONLY, 0, e)); }},
        {"atomic write in a linked folder",
         [&](std::string* e) { return fs::WriteAtomicBeneath(data, data + "/pack/f.txt", "new", e); }},
        {"folders", [&](std::string* e) { return fs::CreateDirectoriesBeneath(data, data + "/pack/a/b", e); }},
        {"rename",
         [&](std::string* e) { return fs::RenameBeneath(data, data + "/pack/f.txt_", data + "/pack/f.txt", e); }},
        {"remove", [&](std::string* e) { return fs::RemoveBeneath(data, data + "/pack/f.txt", e); }},
        {"copy",
         [&](std::string* e) { return fs::CopyFileBeneath(data, t / "outside/f.txt", data + "/pack/copy.txt", e); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(c.run(&error));
        EXPECT_NE(error.find(data), std::string::npos) << error;  // names the path
    }
    // A link at a temporary name is replaced by the new file, not written through.
    EXPECT_TRUE(fs::WriteAtomic(data + "/list.txt", "new"));
    sfs::create_symlink(outside + "/f.txt", data + "/list.txt_");
    EXPECT_TRUE(fs::WriteAtomicBeneath(data, data + "/list.txt", "newer"));
    EXPECT_EQ(fs::ReadText(data + "/list.txt").value_or(""), "newer");
    EXPECT_EQ(fs::ReadText(outside + "/f.txt").value_or(""), "outside");
    EXPECT_EQ(fs::ReadText(outside + "/f.txt_").value_or(""), "outside");
    EXPECT_FALSE(sfs::exists(outside + "/new.bin"));
    EXPECT_FALSE(sfs::exists(outside + "/a"));
    EXPECT_FALSE(sfs::exists(outside + "/copy.txt"));
    // A link itself can still be removed: that changes nothing outside.
    EXPECT_TRUE(fs::RemoveBeneath(data, data + "/file.bin"));
    EXPECT_TRUE(sfs::exists(outside + "/f.txt"));
}

TEST(NoFollowWalk, OrdinaryPathsWork) {
    test::TempDir t;
    const std::string data = t / "data";
    std::string error;
    ASSERT_TRUE(fs::WriteAtomicBeneath(data, data + "/a/b/c.txt", "abc", &error)) << error;  // folders made on the way
    EXPECT_EQ(fs::ReadText(data + "/a/b/c.txt").value_or(""), "abc");
    ASSERT_TRUE(fs::RenameBeneath(data, data + "/a/b/c.txt", data + "/a/c.txt", &error)) << error;
    ASSERT_TRUE(fs::CopyFileBeneath(data, data + "/a/c.txt", data + "/copies/c.txt", &error)) << error;
    EXPECT_EQ(fs::ReadText(data + "/copies/c.txt").value_or(""), "abc");
    EXPECT_FALSE(fs::OpenFileBeneath(data, data + "/x/new.bin", O_WRONLY | O_CREAT | O_EXCL, 0644, &error));
    ASSERT_TRUE(fs::CreateDirectoriesBeneath(data, data + "/x", &error)) << error;
    fs::UniqueFd fd = fs::OpenFileBeneath(data, data + "/x/new.bin", O_WRONLY | O_CREAT | O_EXCL, 0644, &error);
    ASSERT_TRUE(fd) << error;
    EXPECT_EQ(::write(fd.get(), "n", 1), 1);
    EXPECT_TRUE(fs::RemoveBeneath(data, data + "/a", &error)) << error;  // a folder with its contents
    EXPECT_FALSE(sfs::exists(data + "/a"));
    EXPECT_TRUE(fs::RemoveBeneath(data, data + "/nothing/here", &error));
    // A path outside the root is reached as it is (only its last name is not followed).
    ASSERT_TRUE(fs::WriteAtomicBeneath(data, t / "elsewhere.txt", "e", &error)) << error;
    EXPECT_EQ(fs::ReadText(t / "elsewhere.txt").value_or(""), "e");
}
