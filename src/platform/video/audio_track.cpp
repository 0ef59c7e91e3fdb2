/*
 * Decodes the best audio stream of a file into one AudioClip held in memory. After the file and
 * decoder are opened, packets are read in a loop, sent to the decoder, and the resulting frames
 * converted to 16-bit samples at the end of the clip's buffer. The cancel flag is looked at before
 * each packet and once after the loop. Failures return null through one helper that puts the path
 * before the reason.
 */
#include "platform/video/audio_track.h"

#include "platform/video/ffmpeg_api.h"

namespace vorn::video {
namespace {

// Owns the FFmpeg objects, so each early return frees what was made so far; the free functions
// accept null pointers. ff has to stay the first member, because the initialisers of pkt and frame
// call through it.
struct Contexts {
    const FFmpegApi& ff;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* pkt = ff.av_packet_alloc();
    AVFrame* frame = ff.av_frame_alloc();
    explicit Contexts(const FFmpegApi& api) : ff(api) {}
    ~Contexts() {
        ff.swr_free(&swr);
        ff.av_frame_free(&frame);
        ff.av_packet_free(&pkt);
        ff.avcodec_free_context(&dec);
        ff.avformat_close_input(&fmt);
    }
};

}  // namespace

std::shared_ptr<AudioClip> DecodeAudioTrack(const std::string& path, const std::atomic<bool>& cancel,
                                            std::string* error) {
    auto fail = [&](std::string why) -> std::shared_ptr<AudioClip> {
        if (error) *error = path + ": " + why;
        return nullptr;
    };
    std::string loadError;
    const FFmpegApi* api = FFmpeg(&loadError);
    if (!api) return fail(loadError);
    const FFmpegApi& ff = *api;
    auto AvError = [&ff](int code) {
        char buf[AV_ERROR_MAX_STRING_SIZE] = {};
        ff.av_strerror(code, buf, sizeof buf);
        return std::string(buf);
    };
    Contexts c(ff);
    int rc = ff.avformat_open_input(&c.fmt, path.c_str(), nullptr, nullptr);
    if (rc < 0) return fail("cannot open: " + AvError(rc));
    if ((rc = ff.avformat_find_stream_info(c.fmt, nullptr)) < 0) return fail("cannot read the streams: " + AvError(rc));
    const AVCodec* codec = nullptr;
    int stream = ff.av_find_best_stream(c.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) return fail("no sound track that can be decoded");
    c.dec = ff.avcodec_alloc_context3(codec);
    if (!c.dec || (rc = ff.avcodec_parameters_to_context(c.dec, c.fmt->streams[stream]->codecpar)) < 0 ||
        (rc = ff.avcodec_open2(c.dec, codec, nullptr)) < 0)
        return fail("cannot open the sound decoder: " + AvError(rc));
    const int rate = c.dec->sample_rate;
    // Mono stays mono and anything wider is mixed to stereo: six channels become two.
    const int channels = c.dec->ch_layout.nb_channels >= 2 ? 2 : 1;
    if (rate <= 0 || c.dec->ch_layout.nb_channels <= 0) return fail("sound track without a rate or channels");
    AVChannelLayout out;
    ff.av_channel_layout_default(&out, channels);
    // The rate is the same on both sides; just the sample format and channel layout change.
    rc = ff.swr_alloc_set_opts2(&c.swr, &out, AV_SAMPLE_FMT_S16, rate, &c.dec->ch_layout, c.dec->sample_fmt, rate, 0,
                                nullptr);
    if (rc < 0 || (rc = ff.swr_init(c.swr)) < 0) return fail("cannot convert the sound: " + AvError(rc));

    auto clip = std::make_shared<AudioClip>();
    clip->channels = channels;
    clip->frequency = rate;
    // Takes the frames that are ready until the decoder gives none, and returns false when the
    // clip would grow past its limit or the output size cannot be told.
    auto drain = [&]() -> bool {
        while ((rc = ff.avcodec_receive_frame(c.dec, c.frame)) == 0) {
            const int room = ff.swr_get_out_samples(c.swr, c.frame->nb_samples);
            if (room < 0) return false;
            size_t at = clip->pcm.size();
            if (static_cast<int64_t>(at / channels) + room > AudioClip::kMaxSamples / channels) return false;
            // room is an upper bound, so the buffer is grown to it and cut back to what was
            // converted: 1024 samples in stereo reserve 2048 values.
            clip->pcm.resize(at + size_t(room) * channels);
            uint8_t* dst = reinterpret_cast<uint8_t*>(clip->pcm.data() + at);
            int got = ff.swr_convert(c.swr, &dst, room, const_cast<const uint8_t**>(c.frame->extended_data),
                                     c.frame->nb_samples);
            clip->pcm.resize(at + size_t(got > 0 ? got : 0) * channels);
            ff.av_frame_unref(c.frame);
        }
        return true;
    };
    while (!cancel.load() && ff.av_read_frame(c.fmt, c.pkt) >= 0) {
        // A packet the decoder refuses is skipped, and decoding goes on with the next.
        if (c.pkt->stream_index == stream && ff.avcodec_send_packet(c.dec, c.pkt) >= 0 && !drain()) {
            ff.av_packet_unref(c.pkt);
            return fail("sound track longer than a clip may be");
        }
        ff.av_packet_unref(c.pkt);
    }
    if (cancel.load()) return fail("cancelled");
    // The null packet marks the end of input, so the decoder hands out the frames it still holds.
    ff.avcodec_send_packet(c.dec, nullptr);
    drain();
    // Counted per channel: 96000 stereo values are 48000 samples, one second at 48000 Hz.
    clip->samples = static_cast<int64_t>(clip->pcm.size() / channels);
    if (clip->samples == 0) return fail("sound track without samples");
    clip->length = static_cast<double>(clip->samples) / rate;
    return clip;
}

}  // namespace vorn::video
