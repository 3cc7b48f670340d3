/*
 * Passes one sound stream through a decoder, a resampler, a FIFO and an encoder. Feed sends a
 * packet to the decoder, Drain converts the frames that come out and stores them in the FIFO, and
 * EncodeFrom cuts the FIFO into frames of the encoder's size and hands the packets to the
 * callback. The FIFO is needed because the two codecs may differ in frame size. nextSample_ is the
 * running clock: Drain sets it once and EncodeFrom advances it. The call of Feed with null must
 * come last, as it puts both codecs into their draining state.
 */
#include "tools/sound_encoder.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <new>
#include <string>

#include "tools/tool_error.h"

namespace nitrate::tool {

namespace {

// Throws std::bad_alloc itself when memory ran out, so a caller's "throw ToolError(Problem(...))"
// then ends as bad_alloc and not as a ToolError.
std::string Problem(const char* step, int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    if (error == AVERROR(ENOMEM)) throw std::bad_alloc();
    return std::string("cannot ") + step + " its sound (" + text + ")";
}

// The rate the encoder takes nearest the source's, the higher one where two
// are as near; any, where it lists none.
int RateFor(const AVCodec& encoder, int source) {
    if (encoder.supported_samplerates == nullptr) return source;
    int best = 0;
    for (const int* rate = encoder.supported_samplerates; *rate != 0; ++rate) {
        // A lower rate counts its distance double. From 32000, 44100 scores 12100 and 24000 scores
        // 2 * 8000 = 16000, so 44100 wins although 24000 is closer. On equal scores the rate
        // listed first stays.
        const auto distance = [source](int r) { return r >= source ? r - source : 2 * (source - r); };
        if (best == 0 || distance(*rate) < distance(best)) best = *rate;
    }
    return best;
}

// The source's channels where the encoder takes them, else stereo, else the
// first it lists.
void LayoutFor(const AVCodec& encoder, const AVChannelLayout& source, AVChannelLayout& chosen) {
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const AVChannelLayout* pick = &source;
    // No list means the encoder states no limits, so the source's layout stands. A list ends at an
    // entry with no channels.
    if (encoder.ch_layouts != nullptr) {
        pick = nullptr;
        for (const AVChannelLayout* layout = encoder.ch_layouts; layout->nb_channels != 0; ++layout) {
            if (av_channel_layout_compare(layout, &source) == 0) pick = layout;
        }
        for (const AVChannelLayout* layout = encoder.ch_layouts; pick == nullptr && layout->nb_channels != 0; ++layout) {
            if (av_channel_layout_compare(layout, &stereo) == 0) pick = layout;
        }
        if (pick == nullptr) pick = encoder.ch_layouts;
    }
    av_channel_layout_copy(&chosen, pick);
}

}  // namespace

// The deleters are defined here because the header only forward-declares these two types.
void SoundEncoder::ResamplerCloser::operator()(SwrContext* resampler) const { swr_free(&resampler); }
void SoundEncoder::FifoCloser::operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }

const AVCodec* SoundEncoderFor(const AVOutputFormat& container) {
    if (container.audio_codec == AV_CODEC_ID_NONE) return nullptr;
    return avcodec_find_encoder(container.audio_codec);
}

// The decoder opens first because the encoder's settings come from it, and the resampler and FIFO
// need both. The output gets its stream only after all of them are ready, so a codec that fails to
// open adds none. The output context owns that stream; stream_ only points to it.
SoundEncoder::SoundEncoder(const AVStream& source, const AVCodec& encoder, AVFormatContext& output)
    : sourceBase_(source.time_base) {
    const AVCodec* decoder = avcodec_find_decoder(source.codecpar->codec_id);
    if (decoder == nullptr) {
        throw ToolError(std::string("no decoder here for its sound (") + avcodec_get_name(source.codecpar->codec_id) + ")");
    }
    decoder_.reset(avcodec_alloc_context3(decoder));
    encoder_.reset(avcodec_alloc_context3(&encoder));
    if (!decoder_ || !encoder_) throw std::bad_alloc();
    avcodec_parameters_to_context(decoder_.get(), source.codecpar);
    decoder_->pkt_timebase = source.time_base;
    if (const int error = avcodec_open2(decoder_.get(), decoder, nullptr); error < 0) throw ToolError(Problem("decode", error));

    AVCodecContext& e = *encoder_;
    e.sample_rate = RateFor(encoder, decoder_->sample_rate);
    LayoutFor(encoder, decoder_->ch_layout, e.ch_layout);
    e.sample_fmt = encoder.sample_fmts != nullptr ? encoder.sample_fmts[0] : decoder_->sample_fmt;
    // One tick is one sample, which lets EncodeFrom add a frame's sample count straight to its
    // pts.
    e.time_base = AVRational{1, e.sample_rate};
    // Has to be set before the encoder opens, since that is when it produces its header data.
    if (output.oformat->flags & AVFMT_GLOBALHEADER) e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int error = avcodec_open2(&e, &encoder, nullptr); error < 0) throw ToolError(Problem("encode", error));

    SwrContext* resampler = nullptr;
    if (swr_alloc_set_opts2(&resampler, &e.ch_layout, e.sample_fmt, e.sample_rate, &decoder_->ch_layout,
                            decoder_->sample_fmt, decoder_->sample_rate, 0, nullptr) < 0 ||
        resampler == nullptr) {
        throw std::bad_alloc();
    }
    // Owned before swr_init, so a failure there still frees it.
    resampler_.reset(resampler);
    if (const int error = swr_init(resampler); error < 0) throw ToolError(Problem("convert", error));
    // One sample is only the starting size; av_audio_fifo_write grows the FIFO as needed.
    fifo_.reset(av_audio_fifo_alloc(e.sample_fmt, e.ch_layout.nb_channels, 1));
    if (!fifo_) throw std::bad_alloc();

    stream_ = avformat_new_stream(&output, nullptr);
    if (stream_ == nullptr) throw std::bad_alloc();
    avcodec_parameters_from_context(stream_->codecpar, &e);
    stream_->time_base = e.time_base;
    stream_->disposition = source.disposition;
}

SoundEncoder::~SoundEncoder() = default;

void SoundEncoder::Feed(const AVPacket* packet, const std::function<void(AVPacket&)>& write) {
    if (const int error = avcodec_send_packet(decoder_.get(), packet); error < 0 && error != AVERROR_EOF) {
        // A broken packet of sound loses that moment of it only.
        if (error == AVERROR(ENOMEM)) throw std::bad_alloc();
        // At the end of the stream an error does not return here, or the samples waiting in the
        // FIFO and the encoder would be lost.
        if (packet != nullptr) return;
    }
    // Empties the decoder after each packet, so that it has room for the next one.
    Drain(write);
    if (packet == nullptr) EncodeFrom(true, write);
}

void SoundEncoder::Drain(const std::function<void(AVPacket&)>& write) {
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    if (!frame) throw std::bad_alloc();
    AVCodecContext& e = *encoder_;
    for (;;) {
        const int got = avcodec_receive_frame(decoder_.get(), frame.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
        if (got == AVERROR(ENOMEM)) throw std::bad_alloc();
        if (got < 0) continue;
        // Only the first frame's time is read, with zero where it has none; later times come from
        // counting samples. A start of 90000 in a 1/90000 base becomes sample 48000 at 48 kHz.
        if (nextSample_ == AV_NOPTS_VALUE) {
            const int64_t start = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : 0;
            nextSample_ = av_rescale_q(start, sourceBase_, e.time_base);
        }
        // An upper bound that includes samples the resampler still holds, so fewer may come out,
        // even none.
        const int room = swr_get_out_samples(resampler_.get(), frame->nb_samples);
        uint8_t** converted = nullptr;
        if (av_samples_alloc_array_and_samples(&converted, nullptr, e.ch_layout.nb_channels, room, e.sample_fmt, 0) < 0) {
            throw std::bad_alloc();
        }
        const int made = swr_convert(resampler_.get(), converted, room, const_cast<const uint8_t**>(frame->extended_data),
                                     frame->nb_samples);
        const int stored = made > 0 ? av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(converted), made) : 0;
        // The first call frees the samples of all channels, the second the array of pointers to
        // them. Both come before the check below, so its throw leaks nothing.
        av_freep(&converted[0]);
        av_freep(&converted);
        if (made < 0 || stored < made) throw std::bad_alloc();
        av_frame_unref(frame.get());
        EncodeFrom(false, write);
    }
}

void SoundEncoder::EncodeFrom(bool last, const std::function<void(AVPacket&)>& write) {
    AVCodecContext& e = *encoder_;
    // Encoders without a fixed frame size get 1024 samples at a time.
    const int size = e.frame_size > 0 && (e.codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) == 0 ? e.frame_size : 1024;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    if (!packet) throw std::bad_alloc();
    // Runs after each send and takes packets until the encoder wants more input, so the next send
    // is not refused.
    const auto receive = [&] {
        for (;;) {
            const int got = avcodec_receive_packet(&e, packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            if (got < 0) throw ToolError(Problem("encode", got));
            // The muxer may have changed the stream's time base when it wrote the header.
            av_packet_rescale_ts(packet.get(), e.time_base, stream_->time_base);
            packet->stream_index = stream_->index;
            write(*packet);
            // Frees a packet the callback left alone; one whose data the muxer took over is
            // already blank.
            av_packet_unref(packet.get());
        }
    };
    // With a size of 1024 and 2500 samples stored, two full frames go out and 452 samples stay for
    // the next call. When last is set, those 452 go out as a short final frame.
    while (av_audio_fifo_size(fifo_.get()) >= size || (last && av_audio_fifo_size(fifo_.get()) > 0)) {
        const int count = std::min(size, av_audio_fifo_size(fifo_.get()));
        std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
        if (!frame) throw std::bad_alloc();
        frame->nb_samples = count;
        frame->format = e.sample_fmt;
        frame->sample_rate = e.sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &e.ch_layout);
        // The buffer's size follows from the sample count, format and layout, so those are set
        // first.
        if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::bad_alloc();
        av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), count);
        // Already set whenever the FIFO holds samples, since Drain sets it before storing any.
        frame->pts = nextSample_;
        nextSample_ += count;
        if (const int error = avcodec_send_frame(&e, frame.get()); error < 0) throw ToolError(Problem("encode", error));
        receive();
    }
    // A null frame makes the encoder give up the packets it still holds back.
    if (last) {
        if (const int error = avcodec_send_frame(&e, nullptr); error < 0 && error != AVERROR_EOF) {
            throw ToolError(Problem("encode", error));
        }
        receive();
    }
}

}  // namespace nitrate::tool
