// MD5 of texts and files, GUIDs and Ed25519 signatures.
#include "platform/io/digest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>

#include "vorn/core/fs.h"

using namespace vorn;

// Checks the digest helpers against known MD5 values, a fixed GUID pattern and freshly generated
// key pairs. File digests are compared with the digest of the same bytes in memory, so the two
// paths vouch for each other.
TEST(DigestTest, Md5OfTextsAndFiles) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    char tmpl[] = "/tmp/vorn-md5-XXXXXX";
    // mkstemp fills in the X's in place, so the name has to be a writable array. Only the path is
    // needed afterwards, hence the early close.
    int fd = ::mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Larger than the read block, so several blocks feed one digest.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // 253 is odd, so blocks of a power-of-two size start at different points of the pattern, and a
    // skipped or swapped block changes the digest.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 253);
    fs::WriteAtomic(tmpl, big);
    EXPECT_EQ(Md5FileHex(tmpl).value_or(""), Md5Hex(big));
    fs::WriteAtomic(tmpl, std::string());
    EXPECT_EQ(Md5FileHex(tmpl).value_or(""), "d41d8cd98f00b204e9800998ecf8427e");
    std::remove(tmpl);
    std::string error;
    EXPECT_FALSE(Md5FileHex("/nonexistent/file", &error).has_value());
    EXPECT_NE(error.find("/nonexistent/file"), std::string::npos);
    EXPECT_FALSE(Md5FileHex("/tmp", &error).has_value());  // a folder is not a file
}

TEST(DigestTest, GuidsAreLowerCaseAndDistinct) {
    // The fixed 4 and the [89ab] digit are the version and variant marks of a random (version 4)
    // UUID.
    std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string g = NewGuid();
        EXPECT_TRUE(std::regex_match(g, shape)) << g;
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(DigestTest, Ed25519SignAndVerify) {
    std::string priv, pub, priv2, pub2;
    ASSERT_TRUE(Ed25519Generate(priv, pub));
    ASSERT_TRUE(Ed25519Generate(priv2, pub2));
    std::vector<uint8_t> msg = {'c', 'o', 'd', 'e'};
    auto sig = Ed25519Sign(priv, msg);
    ASSERT_TRUE(sig.has_value());
    EXPECT_EQ(sig->size(), 64u);
    EXPECT_TRUE(Ed25519Verify(pub, msg, *sig));
    std::string error;
    auto tampered = msg;
    // Flips a single bit: 'c' (0x63) becomes 'b' (0x62).
    tampered[0] ^= 1;
    EXPECT_FALSE(Ed25519Verify(pub, tampered, *sig, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Ed25519Verify(pub2, msg, *sig));
    // A signature of the wrong length, here empty, must give false like any other mismatch.
    EXPECT_FALSE(Ed25519Verify(pub, msg, {}));
    EXPECT_FALSE(Ed25519Verify("not a key", msg, *sig, &error));
    EXPECT_FALSE(Ed25519Sign(pub, msg).has_value());  // a public key cannot sign
}
