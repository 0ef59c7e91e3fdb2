#include "platform/audio/audio_clip.h"

namespace vorn {

std::shared_ptr<AudioClip> AudioClip::FromBytes(std::string name, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return nullptr;
    return std::make_shared<AudioClip>(std::move(name), 0.0);
}

}  // namespace vorn
