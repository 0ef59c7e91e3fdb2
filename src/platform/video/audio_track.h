#pragma once
// The sound track of a video file as an audio clip (private to src/platform/video/):
// decoded with FFmpeg and resampled to interleaved 16-bit samples, stereo (mono
// stays mono) at the track's own rate; the sound output mixes and resamples it
// like any clip. Runs on a worker; `cancel` ends it early.
#include <atomic>
#include <memory>
#include <string>

#include "vorn/audio/audio_clip.h"

namespace vorn::video {

// Null with a reason when the file has no sound track or it cannot be decoded.
std::shared_ptr<AudioClip> DecodeAudioTrack(const std::string& path, const std::atomic<bool>& cancel,
                                            std::string* error);

}  // namespace vorn::video
