#pragma once
// An audio clip: a name, its decoded samples and its length in seconds.
// Clips decode from memory or from a file through libsndfile (WAV, AIFF, FLAC,
// Ogg Vorbis/Opus and the other containers it reads). Bytes that are not audio
// give no clip.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/core/export.h"
#include "vorn/core/object.h"

namespace vorn {

class VORN_API AudioClip : public Object {
public:
    AudioClip() = default;
    // A silent clip of the given length (no samples): for tests and placeholders.
    AudioClip(std::string name, double lengthSeconds) : name(std::move(name)), length(lengthSeconds) {}

    // Decodes clip bytes; null (and `error` set) when they are not a clip.
    static std::shared_ptr<AudioClip> FromBytes(std::string name, const std::vector<uint8_t>& bytes,
                                                std::string* error = nullptr);
    // Decodes a file; the name is the file name without its extension.
    static std::shared_ptr<AudioClip> FromFile(const std::string& path, std::string* error = nullptr);

    // Upper bound on decoded samples (all channels) of one clip: a small
    // compressed file cannot make the process allocate without limit.
    static constexpr int64_t kMaxSamples = int64_t{1} << 27;

    std::string name;
    double length = 0;         // seconds
    int channels = 0;          // 0 for a clip without samples
    int frequency = 0;         // frames per second
    int64_t samples = 0;       // frames
    std::vector<int16_t> pcm;  // interleaved, `samples * channels` values
};

}  // namespace vorn
