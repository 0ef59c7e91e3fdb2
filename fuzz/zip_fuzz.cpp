// libFuzzer harness: any bytes as an archive; extraction must never crash,
// read out of bounds or write outside its target folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/io/zip_extract.h"
#include "vorn/core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string root = [] {
        vorn::Log::SetConsoleEnabled(false);
        char tmpl[] = "/tmp/vorn-zipfuzz-XXXXXX";
        return std::string(::mkdtemp(tmpl));
    }();
    std::string target = root + "/t/out";
    vorn::ExtractZipFromMemory(data, size, target);
    std::error_code ec;
    // Nothing may appear beside the target folder.
    for (auto& e : std::filesystem::directory_iterator(root + "/t", ec))
        if (e.path().filename() != "out") std::abort();
    std::filesystem::remove_all(root + "/t", ec);
    return 0;
}
