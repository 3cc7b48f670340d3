#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <functional>
#include <memory>

struct SwrContext;
struct AVAudioFifo;

namespace nitrate::tool {

// A sound stream encoded anew, where the output's container cannot hold it
// as it is (PCM in MPEG-TS, AAC in WebM): decoded, converted to what the
// encoder takes (its sample format, a rate and channels it has) and
// encoded, in the source's times. Throws a ToolError when a step fails.
class SoundEncoder {
public:
    // Makes the output's stream for `source` encoded by `encoder`.
    SoundEncoder(const AVStream& source, const AVCodec& encoder, AVFormatContext& output);
    ~SoundEncoder();
    SoundEncoder(const SoundEncoder&) = delete;
    SoundEncoder& operator=(const SoundEncoder&) = delete;

    AVStream* stream() const { return stream_; }

    // The encoded packets of a source packet (in the source's time base),
    // or at null the last ones; each in the output stream's time base.
    void Feed(const AVPacket* packet, const std::function<void(AVPacket&)>& write);

private:
    void Drain(const std::function<void(AVPacket&)>& write);
    void EncodeFrom(bool last, const std::function<void(AVPacket&)>& write);

    struct CodecCloser {
        void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
    };
    struct ResamplerCloser {
        void operator()(SwrContext* resampler) const;
    };
    struct FifoCloser {
        void operator()(AVAudioFifo* fifo) const;
    };
    std::unique_ptr<AVCodecContext, CodecCloser> decoder_, encoder_;
    std::unique_ptr<SwrContext, ResamplerCloser> resampler_;
    std::unique_ptr<AVAudioFifo, FifoCloser> fifo_;
    AVRational sourceBase_;
    AVStream* stream_ = nullptr;
    int64_t nextSample_ = AV_NOPTS_VALUE;  // in the encoder's rate
};

// The encoder to give a sound stream that `container` cannot hold: the
// container's own choice (as ffmpeg makes it), or nothing.
const AVCodec* SoundEncoderFor(const AVOutputFormat& container);

}  // namespace nitrate::tool
