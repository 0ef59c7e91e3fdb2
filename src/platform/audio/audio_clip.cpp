/*
 * Decodes audio bytes into 16-bit samples in memory through libsndfile. FromFile reads a file and
 * derives the clip's name, then passes the bytes to FromBytes, which lets the library read them
 * through the Vio callbacks over a MemoryFile. Failure gives a null clip and, if the caller passed
 * an error string, a reason in it.
 */
#include "vorn/audio/audio_clip.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "vorn/core/fs.h"

namespace vorn {

namespace {

// A read-only view of the bytes for libsndfile's virtual I/O.
struct MemoryFile {
    const uint8_t* data;
    sf_count_t size;
    sf_count_t pos;
};

sf_count_t VioLength(void* user) { return static_cast<MemoryFile*>(user)->size; }

// A target before the start fails with -1 and leaves the position alone; one past the end stops at
// the end. With 100 bytes, SEEK_END and -10 give 90, while +10 gives 100.
sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->size;
    sf_count_t target = base + offset;
    if (target < 0) return -1;
    m->pos = std::min(target, m->size);
    return m->pos;
}

sf_count_t VioRead(void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    if (count <= 0 || m->pos >= m->size) return 0;
    // Near the end the read comes up short: at position 90 of 100, a request for 32 bytes copies
    // 10.
    sf_count_t n = std::min(count, m->size - m->pos);
    std::memcpy(ptr, m->data + m->pos, static_cast<size_t>(n));
    m->pos += n;
    return n;
}

sf_count_t VioWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t VioTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

// Float files are scaled to the 16-bit range while reading; without that, values between -1 and 1
// would turn into near silence.
std::shared_ptr<AudioClip> AudioClip::FromBytes(std::string name, const std::vector<uint8_t>& bytes,
                                                std::string* error) {
    if (bytes.empty()) {
        SetError(error, "no bytes");
        return nullptr;
    }
    MemoryFile file{bytes.data(), static_cast<sf_count_t>(bytes.size()), 0};
    SF_VIRTUAL_IO io{VioLength, VioSeek, VioRead, VioWrite, VioTell};
    SF_INFO info{};
    SNDFILE* snd = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!snd) {
        // The open failed, so there is no handle to ask; passing null gets the library's error for
        // the failed open.
        SetError(error, std::string("not audio: ") + sf_strerror(nullptr));
        return nullptr;
    }
    std::shared_ptr<AudioClip> clip;
    // The channel limit also bounds the block below: 4096 frames of 256 channels make 1,048,576
    // values, or 2 MiB.
    if (info.channels <= 0 || info.channels > 256 || info.samplerate <= 0 || info.samplerate > 1000000) {
        SetError(error, "unsupported channel count or sample rate");
    } else {
        // Reads in blocks: the frame count in a header is not trusted.
        sf_command(snd, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
        const sf_count_t blockFrames = 4096;
        std::vector<int16_t> pcm;
        std::vector<short> block(static_cast<size_t>(blockFrames) * info.channels);
        bool tooLong = false;
        while (true) {
            sf_count_t got = sf_readf_short(snd, block.data(), blockFrames);
            if (got <= 0) break;
            // The library counts frames, the vector counts single values: 4096 stereo frames are
            // 8192 values.
            size_t values = static_cast<size_t>(got) * info.channels;
            // Checked before the insert, so pcm never grows past the limit, which counts values
            // over all channels. A clip that is too long is refused whole, not cut.
            if (static_cast<int64_t>(pcm.size() + values) > kMaxSamples) {
                tooLong = true;
                break;
            }
            pcm.insert(pcm.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(values));
        }
        if (tooLong) {
            SetError(error, "clip too long");
        } else if (pcm.empty()) {
            SetError(error, "no samples");
        } else {
            clip = std::make_shared<AudioClip>();
            clip->name = std::move(name);
            clip->channels = info.channels;
            clip->frequency = info.samplerate;
            // Frames per channel, not values: 96,000 stereo values give 48,000 samples, which at
            // 48,000 Hz last 1 second. It has to be worked out before pcm is moved away.
            clip->samples = static_cast<int64_t>(pcm.size()) / info.channels;
            clip->length = static_cast<double>(clip->samples) / info.samplerate;
            clip->pcm = std::move(pcm);
        }
    }
    // Each path after a successful open comes through here, as none of the branches above returns
    // early.
    sf_close(snd);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromFile(const std::string& path, std::string* error) {
    std::string readError;
    auto bytes = fs::ReadBytes(path, &readError);
    if (!bytes) {
        SetError(error, readError.empty() ? "cannot read " + path : readError);
        return nullptr;
    }
    std::string base = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    size_t dot = base.find_last_of('.');
    // "sounds/click.ogg" becomes "click", and "a.b.ogg" becomes "a.b". A name whose only dot comes
    // first, such as ".ogg", is kept, so it does not end up empty.
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return FromBytes(std::move(base), *bytes, error);
}

}  // namespace vorn
