#include "platform/video/audio_track.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace vorn::video {
namespace {

std::string AvError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

struct Contexts {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Contexts() {
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
    }
};

}  // namespace

std::shared_ptr<AudioClip> DecodeAudioTrack(const std::string& path, const std::atomic<bool>& cancel,
                                            std::string* error) {
    auto fail = [&](std::string why) -> std::shared_ptr<AudioClip> {
        if (error) *error = path + ": " + why;
        return nullptr;
    };
    Contexts c;
    int rc = avformat_open_input(&c.fmt, path.c_str(), nullptr, nullptr);
    if (rc < 0) return fail("cannot open: " + AvError(rc));
    if ((rc = avformat_find_stream_info(c.fmt, nullptr)) < 0) return fail("cannot read the streams: " + AvError(rc));
    const AVCodec* codec = nullptr;
    int stream = av_find_best_stream(c.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) return fail("no sound track that can be decoded");
    c.dec = avcodec_alloc_context3(codec);
    if (!c.dec || (rc = avcodec_parameters_to_context(c.dec, c.fmt->streams[stream]->codecpar)) < 0 ||
        (rc = avcodec_open2(c.dec, codec, nullptr)) < 0)
        return fail("cannot open the sound decoder: " + AvError(rc));
    const int rate = c.dec->sample_rate;
    const int channels = c.dec->ch_layout.nb_channels >= 2 ? 2 : 1;
    if (rate <= 0 || c.dec->ch_layout.nb_channels <= 0) return fail("sound track without a rate or channels");
    AVChannelLayout out;
    av_channel_layout_default(&out, channels);
    rc = swr_alloc_set_opts2(&c.swr, &out, AV_SAMPLE_FMT_S16, rate, &c.dec->ch_layout, c.dec->sample_fmt, rate, 0,
                             nullptr);
    if (rc < 0 || (rc = swr_init(c.swr)) < 0) return fail("cannot convert the sound: " + AvError(rc));

    auto clip = std::make_shared<AudioClip>();
    clip->channels = channels;
    clip->frequency = rate;
    auto drain = [&]() -> bool {
        while ((rc = avcodec_receive_frame(c.dec, c.frame)) == 0) {
            const int room = swr_get_out_samples(c.swr, c.frame->nb_samples);
            if (room < 0) return false;
            size_t at = clip->pcm.size();
            if (static_cast<int64_t>(at / channels) + room > AudioClip::kMaxSamples / channels) return false;
            clip->pcm.resize(at + size_t(room) * channels);
            uint8_t* dst = reinterpret_cast<uint8_t*>(clip->pcm.data() + at);
            int got = swr_convert(c.swr, &dst, room, const_cast<const uint8_t**>(c.frame->extended_data),
                                  c.frame->nb_samples);
            clip->pcm.resize(at + size_t(got > 0 ? got : 0) * channels);
            av_frame_unref(c.frame);
        }
        return true;
    };
    while (!cancel.load() && av_read_frame(c.fmt, c.pkt) >= 0) {
        if (c.pkt->stream_index == stream && avcodec_send_packet(c.dec, c.pkt) >= 0 && !drain()) {
            av_packet_unref(c.pkt);
            return fail("sound track longer than a clip may be");
        }
        av_packet_unref(c.pkt);
    }
    if (cancel.load()) return fail("cancelled");
    avcodec_send_packet(c.dec, nullptr);
    drain();
    clip->samples = static_cast<int64_t>(clip->pcm.size() / channels);
    if (clip->samples == 0) return fail("sound track without samples");
    clip->length = static_cast<double>(clip->samples) / rate;
    return clip;
}

}  // namespace vorn::video
