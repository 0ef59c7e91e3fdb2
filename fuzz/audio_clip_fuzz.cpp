// Clip decoding of arbitrary bytes: no crash, no read out of bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/audio/audio_clip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    auto clip = vorn::AudioClip::FromBytes("fuzz", bytes);
    if (clip && clip->pcm.size() != static_cast<size_t>(clip->samples * clip->channels)) __builtin_trap();
    return 0;
}
