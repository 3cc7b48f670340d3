// nitrate video: the effect on every frame of a video file, through the
// platform's video libraries (libavformat, libavcodec, libswscale), with the
// sound and the frame rate kept. Frames go through the same host as
// "nitrate filter": one new frame, one tick and one Draw, per video frame.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/display.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/parallel_pipeline.h>

#include "frontend/settings/memory_check.h"
#include "tools/captured_stderr.h"
#include "tools/clean_stop.h"
#include "tools/commands.h"
#include "tools/in_flight.h"
#include "tools/memory_budget.h"
#include "tools/orientation.h"
#include "tools/output_check.h"
#include "tools/pixel_conversion.h"
#include "tools/progress.h"
#include "tools/tool_error.h"

namespace nitrate::tool {

namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct FormatCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct OutputCloser {
    void operator()(AVFormatContext* format) const {
        if (format->pb != nullptr && (format->oformat->flags & AVFMT_NOFILE) == 0) avio_closep(&format->pb);
        avformat_free_context(format);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;
using Packet = std::unique_ptr<AVPacket, PacketCloser>;

// The quarter turns, clockwise, that show a stream upright as a player
// shows it: from its display matrix.
int QuarterTurns(const AVStream* stream, const std::string& path) {
    const auto* matrix = reinterpret_cast<const int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (matrix == nullptr) return 0;
    const double rotation = av_display_rotation_get(matrix);
    if (std::isnan(rotation)) return 0;
    // A mirrored matrix has a negative determinant.
    if (static_cast<int64_t>(matrix[0]) * matrix[4] - static_cast<int64_t>(matrix[1]) * matrix[3] < 0) {
        throw ToolError(path + ": the video is shown mirrored; mirror it first (ffmpeg -vf hflip)");
    }
    const double clockwise = std::fmod(360.0 - rotation, 360.0);
    const double quarters = std::round(clockwise / 90.0);
    if (std::fabs(clockwise - 90.0 * quarters) > 1.0) {
        throw ToolError(path + ": the video is shown turned by " + std::to_string(static_cast<int>(clockwise)) +
                        " degrees, not a quarter turn");
    }
    return static_cast<int>(quarters) % 4;
}

// The pixel format to encode in. A lossy encoder gets 4:2:0 at 8 bits,
// which every player plays (4:4:4 where a size is odd, which 4:2:0 cannot
// hold); a lossless one the format of its own that keeps RGB best, so that
// every byte is kept.
AVPixelFormat EncodingFormat(const AVCodec* encoder, int32_t width, int32_t height) {
    const auto has = [encoder](AVPixelFormat format) {
        for (const AVPixelFormat* f = encoder->pix_fmts; f != nullptr && *f != AV_PIX_FMT_NONE; ++f) {
            if (*f == format) return true;
        }
        return false;
    };
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(encoder->id);
    const bool lossy = descriptor == nullptr || (descriptor->props & AV_CODEC_PROP_LOSSY) != 0;
    if (lossy) {
        const bool even = width % 2 == 0 && height % 2 == 0;
        if (even && has(AV_PIX_FMT_YUV420P)) return AV_PIX_FMT_YUV420P;
        if (has(AV_PIX_FMT_YUV444P)) return AV_PIX_FMT_YUV444P;
        if (has(AV_PIX_FMT_YUV420P)) return AV_PIX_FMT_YUV420P;
    }
    if (encoder->pix_fmts == nullptr) return AV_PIX_FMT_RGB24;
    int loss = 0;
    return avcodec_find_best_pix_fmt_of_list(encoder->pix_fmts, AV_PIX_FMT_RGB24, 0, &loss);
}

// Whether the container can hold the codec: libavformat answers yes, no,
// or (for containers without a list, such as MPEG-TS) that it does not
// know, which is not a no.
bool Holds(const AVOutputFormat* container, AVCodecID codec) {
    return avformat_query_codec(container, codec, FF_COMPLIANCE_NORMAL) != 0;
}

// The encoder to use: the one asked for, or H.264 (libx264), or where the
// container cannot hold H.264 (WebM), the container's own default.
const AVCodec* ChooseEncoder(const std::string& asked, const AVOutputFormat* container, const std::string& path) {
    if (!asked.empty()) {
        const AVCodec* encoder = avcodec_find_encoder_by_name(asked.c_str());
        if (encoder == nullptr || encoder->type != AVMEDIA_TYPE_VIDEO) {
            throw ToolError("no video encoder named \"" + asked + "\" here (see: ffmpeg -encoders)");
        }
        if (!Holds(container, encoder->id)) {
            const AVCodec* fitting = avcodec_find_encoder(container->video_codec);
            throw ToolError(path + ": its container cannot hold " + encoder->name + " video" +
                            (fitting != nullptr ? "; it holds " + std::string(fitting->name) + " (--codec " +
                                                      fitting->name + "), or use .mkv, which holds any"
                                                : "; use .mkv, which holds any"));
        }
        return encoder;
    }
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    if (x264 != nullptr && Holds(container, x264->id)) return x264;
    const AVCodec* fitting = avcodec_find_encoder(container->video_codec);
    if (fitting == nullptr || fitting->type != AVMEDIA_TYPE_VIDEO) {
        throw ToolError(path + ": no video encoder here for its container (" + container->name +
                        "); name one with --codec, or use .mp4 or .mkv");
    }
    return fitting;
}

// Encoders of MPEG-1 and MPEG-2 video take only their standard frame
// rates, counted in frames; the others the source's own time base.
AVRational EncodingTimeBase(const AVCodec* encoder, AVRational streamBase, AVRational rate) {
    const bool framesOnly = encoder->id == AV_CODEC_ID_MPEG1VIDEO || encoder->id == AV_CODEC_ID_MPEG2VIDEO ||
                            streamBase.den > 65535;
    return framesOnly && rate.num > 0 ? av_inv_q(rate) : streamBase;
}

// Frames a run holds, each counted as its RGB bytes and a quarter more (a
// YUV frame with an encoder's padding and data is about that): some in any
// case, some for each thread (in the decoder, the pipeline and the
// encoder), and the encoder's look-ahead.
constexpr uint64_t kFramesHeld = 8;
constexpr uint64_t kFramesPerThread = 3;
constexpr unsigned kLookahead = 40;  // x264's own at its medium preset
constexpr unsigned kLeastLookahead = 10;

bool IsOutOfMemory(int error) { return error == AVERROR(ENOMEM) || error == AVERROR(EAGAIN); }

bool IsRgb(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

// The tool makes 8-bit video for ordinary screens: a source in a wide
// dynamic range would come out with wrong, washed-out colours.
void RefuseHdr(const AVCodecParameters& source, const std::string& path) {
    const char* transfer = source.color_trc == AVCOL_TRC_SMPTE2084      ? "PQ"
                           : source.color_trc == AVCOL_TRC_ARIB_STD_B67 ? "HLG"
                                                                        : nullptr;
    if (transfer == nullptr) return;
    throw ToolError(path + ": is HDR video (" + transfer + "), which this tool does not turn into ordinary video; "
                    "tone-map it to SDR first (ffmpeg -vf zscale=t=linear,tonemap=hable,zscale=t=bt709:m=bt709:p=bt709"
                    ",format=yuv420p)");
}

// Title, dates (a phone's creation_time), languages and the like, as the
// source has them; not what would be wrong for the new file: its encoder,
// its duration, and a rotation the tool has already made.
void CopyTags(const AVDictionary* from, AVDictionary** to) {
    static const char* const kLeftOut[] = {"encoder", "duration", "rotate", "bps", "number_of_frames", "number_of_bytes"};
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(from, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        const bool wrong = std::any_of(std::begin(kLeftOut), std::end(kLeftOut),
                                       [entry](const char* key) { return av_strcasecmp(entry->key, key) == 0; }) ||
                           av_strncasecmp(entry->key, "_statistics", 11) == 0;
        if (!wrong) av_dict_set(to, entry->key, entry->value, 0);
    }
}

// The chapters, with their names. The output context frees them.
void CopyChapters(const AVFormatContext& from, AVFormatContext& to) {
    if (from.nb_chapters == 0) return;
    to.chapters = static_cast<AVChapter**>(av_calloc(from.nb_chapters, sizeof(AVChapter*)));
    if (to.chapters == nullptr) throw std::bad_alloc();
    for (unsigned i = 0; i < from.nb_chapters; ++i) {
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (chapter == nullptr) throw std::bad_alloc();
        const AVChapter& source = *from.chapters[i];
        chapter->id = source.id;
        chapter->time_base = source.time_base;
        chapter->start = source.start;
        chapter->end = source.end;
        av_dict_copy(&chapter->metadata, source.metadata, 0);
        to.chapters[to.nb_chapters++] = chapter;
    }
}

// Whether a packet lies wholly before time zero and the source says to
// skip every sample of it: an encoder's priming (AAC's first packet), which
// holds nothing to hear. A container that cannot hold negative times would
// move every stream later to hold it.
bool OnlyPriming(const AVPacket& packet, const AVStream& stream) {
    if (packet.pts == AV_NOPTS_VALUE || packet.duration <= 0 || packet.pts > -packet.duration) return false;
    const int rate = stream.codecpar->sample_rate;
    size_t size = 0;
    const uint8_t* skip = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (rate <= 0 || skip == nullptr || size < 4) return false;
    return AV_RL32(skip) >= av_rescale_q(packet.duration, stream.time_base, AVRational{1, rate});
}

constexpr int kOnlyACover = -2;

// The video stream to treat, or -1 where there is none, or kOnlyACover
// where the only pictures are cover pictures (as an MP3's): the first
// video stream that moves, preferring the one libavformat finds best.
int MovingPictures(AVFormatContext& format) {
    const auto moves = [&format](int index) {
        return format.streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
               (format.streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
    };
    const int best = av_find_best_stream(&format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best >= 0 && moves(best)) return best;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        if (moves(static_cast<int>(i))) return static_cast<int>(i);
    }
    return best >= 0 ? kOnlyACover : -1;
}

class VideoRun {
public:
    explicit VideoRun(const VideoArguments& arguments) : arguments_(arguments), part_(arguments.output + ".part") {}

    int Run() {
        try {
            OpenInput();
            OpenOutput();
            Transcode();
        } catch (const std::bad_alloc&) {
            throw ToolError(arguments_.input + ": " + OutOfMemory());
        }
        return 0;
    }

private:
    void OpenInput() {
        const std::string& path = arguments_.input;
        std::error_code failure;
        if (!std::filesystem::exists(path, failure)) throw ToolError(path + ": no such file");
        AVFormatContext* format = nullptr;
        if (const int error = avformat_open_input(&format, path.c_str(), nullptr, nullptr); error < 0) {
            throw ToolError(path + ": cannot read it as a video (" + AvError(error) + ")");
        }
        input_.reset(format);
        if (const int error = avformat_find_stream_info(format, nullptr); error < 0) {
            throw ToolError(path + ": cannot read its streams (" + AvError(error) + ")");
        }
        const AVCodec* decoder = nullptr;
        video_ = MovingPictures(*format);
        if (video_ < 0) {
            throw ToolError(path + (video_ == kOnlyACover ? ": has no video, only a cover picture; for the effect on it, "
                                                            "take the picture out (ffmpeg -i IN -an cover.png) and use "
                                                            "nitrate preview"
                                                          : ": has no video"));
        }
        decoder = avcodec_find_decoder(format->streams[video_]->codecpar->codec_id);
        if (video_ < 0 || decoder == nullptr) {
            throw ToolError(path + ": no decoder here for its video (" +
                            avcodec_get_name(format->streams[std::max(video_, 0)]->codecpar->codec_id) + ")");
        }
        AVStream* stream = format->streams[video_];
        KeepKnownColourTags(*stream->codecpar);
        turns_ = QuarterTurns(stream, path);
        decoder_.reset(avcodec_alloc_context3(decoder));
        avcodec_parameters_to_context(decoder_.get(), stream->codecpar);
        RefuseHdr(*stream->codecpar, path);
        width_ = stream->codecpar->width;
        height_ = stream->codecpar->height;
        shownWidth_ = turns_ % 2 ? height_ : width_;
        shownHeight_ = turns_ % 2 ? width_ : height_;
        if (auto problem = frontend::PictureSizeProblem(shownWidth_, shownHeight_)) throw ToolError(path + ": " + *problem);
        FitInMemory();
        tbbThreads_.emplace(tbb::global_control::max_allowed_parallelism, threads_);
        decoder_->thread_count = static_cast<int>(threads_);
        if (const int error = avcodec_open2(decoder_.get(), decoder, nullptr); error < 0) {
            throw ToolError(path + ": " +
                            (IsOutOfMemory(error) ? frontend::RanOutOfMemory("decoding " + What(), Needed(), Budget())
                                                  : "cannot decode its video (" + AvError(error) + ")"));
        }
        // Every frame comes out at the first one's size, whatever follows.
        toRgb_.emplace(width_, height_, threads_);
    }

    // What the run holds, about: frames in the decoder, the effect, the
    // pipeline and the encoder, and the encoder's look-ahead.
    uint64_t Needed() const {
        const uint64_t frame = RgbBytes(width_, height_) / 4 * 5;
        return (kFramesHeld + kFramesPerThread * threads_ + lookahead_) * frame;
    }

    // Threads as many as the cores (or as the caller allows), and the
    // encoder's look-ahead as long as its own, or as the memory budget
    // allows; with less, a shorter look-ahead first, then fewer threads.
    void FitInMemory() {
        const MemoryBudget budget = Budget();
        threads_ = ThreadsWithin(kFramesPerThread * RgbBytes(width_, height_), budget.bytes);
        if (arguments_.mostThreads > 0) threads_ = std::min(threads_, arguments_.mostThreads);
        lookahead_ = kLookahead;
        while (Needed() > budget.bytes && lookahead_ > kLeastLookahead) lookahead_ -= 10;
        while (Needed() > budget.bytes && threads_ > 1) --threads_;
        if (auto problem = frontend::MemoryProblem(What(), Needed(), budget)) {
            throw ToolError(arguments_.input + ": " + *problem);
        }
    }
    MemoryBudget Budget() const {
        return arguments_.memoryBudget > 0 ? GivenBudget(arguments_.memoryBudget) : BudgetHere();
    }
    std::string OutOfMemory() const { return frontend::RanOutOfMemory(What(), Needed(), Budget()); }
    std::string What() const {
        return "a " + std::to_string(shownWidth_) + "x" + std::to_string(shownHeight_) + " video";
    }

    void OpenOutput() {
        const std::string& path = arguments_.output;
        AVFormatContext* format = nullptr;
        avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str());
        if (format == nullptr) {
            throw ToolError(path + ": no container for its ending (use .mp4, .mkv, .mov, .webm...)");
        }
        output_.reset(format);
        const AVCodec* encoder = ChooseEncoder(arguments_.codec, format->oformat, path);
        const AVStream* in = input_->streams[video_];
        encoder_.reset(avcodec_alloc_context3(encoder));
        AVCodecContext* e = encoder_.get();
        e->width = shownWidth_;
        e->height = shownHeight_;
        e->pix_fmt = EncodingFormat(encoder, shownWidth_, shownHeight_);
        e->framerate = av_guess_frame_rate(input_.get(), const_cast<AVStream*>(in), nullptr);
        e->time_base = EncodingTimeBase(encoder, in->time_base, e->framerate);
        e->sample_aspect_ratio = turns_ % 2 ? AVRational{in->codecpar->sample_aspect_ratio.den,
                                                         in->codecpar->sample_aspect_ratio.num}
                                            : in->codecpar->sample_aspect_ratio;
        e->thread_count = static_cast<int>(threads_);
        // The source's colours, told to players as the source told them.
        const AVCodecParameters& source = *in->codecpar;
        e->color_primaries = source.color_primaries;
        e->color_trc = source.color_trc;
        e->chroma_sample_location = source.chroma_location;
        if (IsRgb(e->pix_fmt)) {
            e->colorspace = AVCOL_SPC_RGB;
            e->color_range = AVCOL_RANGE_JPEG;
        } else {
            e->colorspace = source.color_space == AVCOL_SPC_RGB ? AVCOL_SPC_BT709 : source.color_space;
            e->color_range = source.color_range == AVCOL_RANGE_JPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        }
        if (format->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (encoder->id == AV_CODEC_ID_H264) {
            // A quality that keeps the grain: x264's own tuning for it.
            av_opt_set(e->priv_data, "tune", "grain", 0);
            av_opt_set(e->priv_data, "preset", "medium", 0);
            av_opt_set_int(e->priv_data, "crf", arguments_.quality, 0);
            av_opt_set_int(e->priv_data, "rc-lookahead", lookahead_, 0);
        }
        // x265 prints a banner and statistics of its own unless told not to.
        if (encoder->id == AV_CODEC_ID_HEVC) av_opt_set(e->priv_data, "x265-params", "log-level=none", 0);
        StartEncoder(encoder);
        fromRgb_.emplace(PixelKind{shownWidth_, shownHeight_, e->pix_fmt, e->colorspace, e->color_range}, threads_);
        videoOut_ = avformat_new_stream(format, nullptr);
        avcodec_parameters_from_context(videoOut_->codecpar, e);
        videoOut_->time_base = e->time_base;
        videoOut_->avg_frame_rate = e->framerate;
        videoOut_->sample_aspect_ratio = e->sample_aspect_ratio;
        // The sound as it is: every audio stream, copied; and the subtitle
        // tracks the container can hold.
        std::string leftOut;
        int leftOutCount = 0;
        for (unsigned i = 0; i < input_->nb_streams; ++i) {
            const AVStream* stream = input_->streams[i];
            const AVMediaType type = stream->codecpar->codec_type;
            if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE) continue;
            const char* codec = avcodec_get_name(stream->codecpar->codec_id);
            if (type == AVMEDIA_TYPE_AUDIO && !Holds(format->oformat, stream->codecpar->codec_id)) {
                throw ToolError(path + ": its container cannot hold the sound (" + std::string(codec) + "); .mkv holds any");
            }
            // Subtitles only where the container says yes: a muxer that
            // does not know would fail on them.
            if (type == AVMEDIA_TYPE_SUBTITLE &&
                avformat_query_codec(format->oformat, stream->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
                leftOut += (leftOut.empty() ? "" : ", ") + std::to_string(i) + " (" + codec + ")";
                ++leftOutCount;
                continue;
            }
            AVStream* copy = avformat_new_stream(format, nullptr);
            avcodec_parameters_copy(copy->codecpar, stream->codecpar);
            copy->codecpar->codec_tag = 0;
            copy->time_base = stream->time_base;
            copy->disposition = stream->disposition;
            CopyTags(stream->metadata, &copy->metadata);
            copies_[static_cast<int>(i)] = copy;
        }
        if (!leftOut.empty()) {
            std::fprintf(stderr, "nitrate: %s: its container cannot hold the subtitles of stream%s %s, left out; .mkv "
                                 "holds them\n",
                         path.c_str(), leftOutCount > 1 ? "s" : "", leftOut.c_str());
        }
        CopyTags(in->metadata, &videoOut_->metadata);
        CopyTags(input_->metadata, &format->metadata);
        CopyChapters(*input_, *format);
        if (const int error = avio_open(&format->pb, part_.path().c_str(), AVIO_FLAG_WRITE); error < 0) {
            throw ToolError(path + ": cannot write (" + AvError(error) + ")");
        }
        if (const int error = avformat_write_header(format, nullptr); error < 0) {
            if (error == AVERROR_EXPERIMENTAL) {
                throw ToolError(path + ": its container holds " + SoundCodecs() +
                                " sound only as an untested feature; use .mkv, which holds any");
            }
            throw ToolError(path + ": cannot write (" + AvError(error) + ")");
        }
    }

    // Encoders print their banners and some failures themselves: kept out
    // of the output, and a failure told in the tool's line.
    void StartEncoder(const AVCodec* encoder) {
        CapturedStderr printed;
        const int error = avcodec_open2(encoder_.get(), encoder, nullptr);
        if (error >= 0) return;
        const std::string said = printed.LastLine();
        const std::string start = std::string("cannot start the ") + encoder->name + " encoder";
        if (IsOutOfMemory(error) || said.find("malloc") != std::string::npos) {
            throw ToolError(arguments_.output + ": " + start + ": " + OutOfMemory());
        }
        throw ToolError(arguments_.output + ": " + start + " (" + (said.empty() ? AvError(error) : said) + ")");
    }

    // The sound streams' codecs, named as ffmpeg names them: "flac, opus".
    std::string SoundCodecs() const {
        std::string names;
        for (const auto& [in, copy] : copies_) {
            if (copy->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
            names += (names.empty() ? "" : ", ") + std::string(avcodec_get_name(copy->codecpar->codec_id));
        }
        return names;
    }

    void Write(AVPacket* packet) {
        if (const int error = av_interleaved_write_frame(output_.get(), packet); error < 0) {
            throw ToolError(arguments_.output + ": cannot write (" + AvError(error) + ")");
        }
    }

    void Encode(const AVFrame* frame) {
        if (const int error = avcodec_send_frame(encoder_.get(), frame); error < 0) {
            const std::string failed = "cannot encode frame " + std::to_string(frames_ + 1);
            throw ToolError(arguments_.output + ": " + failed +
                            (IsOutOfMemory(error) ? ": " + OutOfMemory() : " (" + AvError(error) + ")"));
        }
        Packet packet(av_packet_alloc());
        while (avcodec_receive_packet(encoder_.get(), packet.get()) == 0) {
            av_packet_rescale_ts(packet.get(), encoder_->time_base, videoOut_->time_base);
            packet->stream_index = videoOut_->index;
            Write(packet.get());
        }
    }

    // One decoded frame: to RGB, upright, the effect, to the encoder's pixels.
    Frame Treat(const AVFrame* decoded) {
        const long number = ++treated_;
        if (decoded->width <= 0 || decoded->height <= 0 || av_pix_fmt_desc_get(static_cast<AVPixelFormat>(decoded->format)) == nullptr) {
            throw ToolError(arguments_.input + ": frame " + std::to_string(number) + " decodes to no picture");
        }
        if (!host_) {
            host_ = std::make_unique<frontend::EffectHost>(shownWidth_, shownHeight_, frontend::Resolve(arguments_.effect.choices),
                                                           ResolveSheet(arguments_.effect));
            host_->SetMostPaintThreads(static_cast<int32_t>(threads_));
        }
        toRgb_->Convert(*decoded, rgb_);
        std::vector<uint8_t>* shown = &rgb_;
        if (turns_ != 0) {
            Reorient(rgb_, width_, height_, kTurnedClockwise[turns_], turned_);
            shown = &turned_;
        }
        host_->Tick();
        host_->DrawInBands(shown->data());
        Frame encoded = fromRgb_->Convert(*shown);
        encoded->pts = NextTimestamp(decoded->best_effort_timestamp);
        return encoded;
    }

    // A frame's time for the encoder, which takes only times that grow: one
    // without a time (or with one before the last) comes a frame after the
    // frame before it.
    int64_t NextTimestamp(int64_t decoded) {
        const AVRational base = encoder_->time_base;
        const int64_t frame = encoder_->framerate.num > 0 ? std::max<int64_t>(1, av_rescale_q(1, av_inv_q(encoder_->framerate), base)) : 1;
        int64_t time = decoded == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(decoded, input_->streams[video_]->time_base, base);
        if (lastTime_ != AV_NOPTS_VALUE && (time == AV_NOPTS_VALUE || time <= lastTime_)) time = lastTime_ + frame;
        if (time == AV_NOPTS_VALUE) time = 0;
        lastTime_ = time;
        return time;
    }

    // What goes from one stage to the next: a decoded frame to treat, then
    // to encode; a sound packet to copy; or the end.
    struct Item {
        Frame frame;
        Packet sound;
        AVStream* soundOut = nullptr;
        bool end = false;
    };

    // Decoded frames of a packet (or of the decoder's last ones, at null).
    void Decode(const AVPacket* packet, std::vector<std::unique_ptr<Item>>& ready) {
        if (const int error = avcodec_send_packet(decoder_.get(), packet); error < 0 && error != AVERROR_EOF) {
            throw ToolError(arguments_.input + ": broken video at frame " + std::to_string(decoded_ + 1) + " (" +
                            AvError(error) + ")");
        }
        for (;;) {
            auto item = std::make_unique<Item>();
            item->frame.reset(av_frame_alloc());
            const int received = avcodec_receive_frame(decoder_.get(), item->frame.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
            if (received < 0) {
                throw ToolError(arguments_.input + ": broken video at frame " + std::to_string(decoded_ + 1) + " (" +
                                AvError(received) + ")");
            }
            ++decoded_;
            ready.push_back(std::move(item));
        }
    }

    // The next item from the file, in its order; nothing after the end.
    std::unique_ptr<Item> Next() {
        while (ready_.empty() && !ended_) {
            Packet packet(av_packet_alloc());
            const int read = av_read_frame(input_.get(), packet.get());
            if (read == AVERROR_EOF) {
                Decode(nullptr, ready_);
                ready_.push_back(std::make_unique<Item>());
                ready_.back()->end = true;
                ended_ = true;
            } else if (read < 0) {
                throw ToolError(arguments_.input + ": cannot read on (" + AvError(read) + ")");
            } else if (packet->stream_index == video_) {
                Decode(packet.get(), ready_);
            } else if (const auto sound = copies_.find(packet->stream_index); sound != copies_.end()) {
                const bool holdsNegativeTimes = (output_->oformat->flags & AVFMT_TS_NEGATIVE) != 0;
                if (!holdsNegativeTimes && OnlyPriming(*packet, *input_->streams[packet->stream_index])) continue;
                av_packet_rescale_ts(packet.get(), input_->streams[packet->stream_index]->time_base, sound->second->time_base);
                packet->stream_index = sound->second->index;
                packet->pos = -1;
                auto item = std::make_unique<Item>();
                item->sound = std::move(packet);
                item->soundOut = sound->second;
                ready_.push_back(std::move(item));
            }
        }
        if (ready_.empty()) return nullptr;
        std::unique_ptr<Item> item = std::move(ready_.front());
        ready_.erase(ready_.begin());
        return item;
    }

    void Transcode() {
        const AVStream* in = input_->streams[video_];
        const double seconds = input_->duration > 0 ? input_->duration / double{AV_TIME_BASE} : 0.0;
        const AVRational rate = av_guess_frame_rate(input_.get(), const_cast<AVStream*>(in), nullptr);
        const long total = in->nb_frames > 0 ? static_cast<long>(in->nb_frames)
                           : rate.num > 0    ? static_cast<long>(seconds * rate.num / rate.den + 0.5)
                                             : 0;
        progress_ = Progress(total);
        InFlight<Item> items;
        // Reading and decoding, the effect, and the encoding run side by
        // side, each stage in the file's order.
        tbb::parallel_pipeline(
            4,
            tbb::make_filter<void, Item*>(tbb::filter_mode::serial_in_order,
                                          [this, &items](tbb::flow_control& control) -> Item* {
                                              std::unique_ptr<Item> item = Next();
                                              if (!item) control.stop();
                                              return items.Hold(std::move(item));
                                          }) &
                tbb::make_filter<Item*, Item*>(tbb::filter_mode::serial_in_order,
                                               [this](Item* item) {
                                                   if (item->frame) item->frame = Treat(item->frame.get());
                                                   return item;
                                               }) &
                tbb::make_filter<Item*, void>(tbb::filter_mode::serial_in_order, [this, &items](Item* raw) {
                    const std::unique_ptr<Item> item = items.Take(raw);
                    if (item->frame) {
                        Encode(item->frame.get());
                        progress_.Update(++frames_);
                    } else if (item->sound) {
                        Write(item->sound.get());
                    } else if (item->end) {
                        if (frames_ == 0) throw ToolError(arguments_.input + ": its video has no frame that decodes");
                        Encode(nullptr);
                    }
                }));
        if (const int error = av_write_trailer(output_.get()); error < 0) {
            throw ToolError(arguments_.output + ": cannot write (" + AvError(error) + ")");
        }
        const int closed = avio_closep(&output_->pb);
        if (closed < 0 || output_->pb != nullptr) throw ToolError(arguments_.output + ": cannot write (" + AvError(closed) + ")");
        progress_.Finish(frames_);
        std::error_code failure;
        std::filesystem::rename(part_.path(), arguments_.output, failure);
        if (failure) throw ToolError(arguments_.output + ": cannot write (" + failure.message() + ")");
        std::fprintf(stderr, "nitrate: %s of %dx%d with \"%s\" in %s\n", Frames(frames_).c_str(), shownWidth_, shownHeight_,
                     host_->sentCommand().c_str(), arguments_.output.c_str());
    }

    const VideoArguments& arguments_;
    Temporary part_;
    std::unique_ptr<AVFormatContext, FormatCloser> input_;
    std::unique_ptr<AVFormatContext, OutputCloser> output_;
    Codec decoder_, encoder_;
    int video_ = -1;
    int turns_ = 0;
    unsigned threads_ = 1;
    unsigned lookahead_ = kLookahead;
    std::optional<tbb::global_control> tbbThreads_;
    int32_t width_ = 0, height_ = 0, shownWidth_ = 0, shownHeight_ = 0;
    AVStream* videoOut_ = nullptr;
    std::map<int, AVStream*> copies_;  // input stream of sound or subtitles to its copy
    std::optional<ToRgb> toRgb_;
    std::optional<FromRgb> fromRgb_;
    std::vector<uint8_t> rgb_, turned_;
    std::unique_ptr<frontend::EffectHost> host_;
    Progress progress_;
    std::vector<std::unique_ptr<Item>> ready_;  // decoded, not yet taken
    bool ended_ = false;
    long decoded_ = 0;
    long treated_ = 0;
    int64_t lastTime_ = AV_NOPTS_VALUE;  // of the frame treated last, in the encoder's time base
    long frames_ = 0;
};

}  // namespace

int RunVideo(const VideoArguments& arguments) {
    av_log_set_level(AV_LOG_QUIET);  // its messages come as ours, one line
    // Before the temporary name is used at all, even for cleaning up.
    CheckOutputSpares(arguments.input, arguments.output);
    try {
        VideoRun run(arguments);
        return run.Run();
    } catch (...) {
        // Nothing half-written stays.
        std::error_code ignored;
        std::filesystem::remove(arguments.output + ".part", ignored);
        throw;
    }
}

}  // namespace nitrate::tool
