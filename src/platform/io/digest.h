#pragma once
// Digests and identifiers: MD5 (32 lower-case hex digits), GUIDs (36-character
// lower-case form) and Ed25519 signatures.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

std::string Md5Hex(std::string_view data);
// Streams the file in blocks; empty with `error` set when it cannot be read.
std::optional<std::string> Md5FileHex(const std::string& path, std::string* error = nullptr);
// The MD5s of many files, hashed on up to `threads` threads (0: one per core,
// at least 32 files a thread); each file is read once. An entry is empty when
// its file cannot be read. Blocks until done.
std::vector<std::optional<std::string>> Md5FilesHex(const std::vector<std::string>& paths, unsigned threads = 0);
// The threads Md5FilesHex uses for `files` files (`threads` 0: one per core).
unsigned HashThreads(size_t files, unsigned threads = 0);
std::string NewGuid();

// Ed25519. Keys are PEM texts (public: "PUBLIC KEY", private: "PRIVATE KEY").
bool Ed25519Verify(const std::string& publicKeyPem, const std::vector<uint8_t>& message,
                   const std::vector<uint8_t>& signature, std::string* error = nullptr);
std::optional<std::vector<uint8_t>> Ed25519Sign(const std::string& privateKeyPem, const std::vector<uint8_t>& message,
                                                std::string* error = nullptr);
// A new key pair as PEM texts (for tests and the demo build).
bool Ed25519Generate(std::string& privateKeyPem, std::string& publicKeyPem);

}  // namespace vorn
