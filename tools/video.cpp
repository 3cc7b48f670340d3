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
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <map>
#include <new>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/parallel_pipeline.h>

#include "frontend/painting/band_runner.h"
#include "frontend/settings/memory_check.h"
#include "tools/captured_stderr.h"
#include "tools/clean_stop.h"
#include "tools/commands.h"
#include "tools/deinterlacer.h"
#include "tools/in_flight.h"
#include "tools/library_log.h"
#include "tools/memory_budget.h"
#include "tools/orientation.h"
#include "tools/output_check.h"
#include "tools/pixel_conversion.h"
#include "tools/progress.h"
#include "tools/sound_encoder.h"
#include "tools/tool_error.h"
#include "tools/video_container.h"
#include "tools/video_memory.h"
#include "tools/video_timeline.h"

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
AVPixelFormat EncodingFormat(const AVCodec* encoder, const AVOutputFormat& container, const std::string& path, int32_t width,
                             int32_t height) {
    // A YUV4MPEG file holds frames as they are, in a YUV format of its own list.
    if (encoder->id == AV_CODEC_ID_WRAPPED_AVFRAME) return AV_PIX_FMT_YUV444P;
    // Raw frames in the layout the file's ending names.
    if (std::strcmp(container.name, "rawvideo") == 0 && encoder->pix_fmts == nullptr) {
        return path.ends_with(".rgb") ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV420P;
    }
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
        // Of limited and full range, the one the encoder lists first:
        // Motion JPEG's own is full.
        for (const AVPixelFormat* f = encoder->pix_fmts; even && f != nullptr && *f != AV_PIX_FMT_NONE; ++f) {
            if (*f == AV_PIX_FMT_YUV420P || *f == AV_PIX_FMT_YUVJ420P) return *f;
        }
        if (even && has(AV_PIX_FMT_YUV420P)) return AV_PIX_FMT_YUV420P;
        if (has(AV_PIX_FMT_YUV444P)) return AV_PIX_FMT_YUV444P;
        if (has(AV_PIX_FMT_YUV420P)) return AV_PIX_FMT_YUV420P;
    }
    if (encoder->pix_fmts == nullptr) return AV_PIX_FMT_RGB24;
    int loss = 0;
    return avcodec_find_best_pix_fmt_of_list(encoder->pix_fmts, AV_PIX_FMT_RGB24, 0, &loss);
}

// The encoder to use: the one asked for, or H.264 (libx264), or where the
// container cannot hold H.264 (WebM), the container's own default.
const AVCodec* ChooseEncoder(const std::string& asked, const AVOutputFormat* container, const std::string& path) {
    if (!asked.empty()) {
        const AVCodec* encoder = avcodec_find_encoder_by_name(asked.c_str());
        if (encoder == nullptr || encoder->type != AVMEDIA_TYPE_VIDEO) {
            throw ToolError("no video encoder named \"" + asked + "\" here (see: ffmpeg -encoders)");
        }
        if (!Holds(*container, encoder->id)) {
            const AVCodec* fitting = avcodec_find_encoder(container->video_codec);
            throw ToolError(path + ": its container cannot hold " + encoder->name + " video" +
                            (fitting != nullptr ? "; it holds " + std::string(fitting->name) + " (--codec " +
                                                      fitting->name + "), or use .mkv, which holds any"
                                                : "; use .mkv, which holds any"));
        }
        return encoder;
    }
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    if (x264 != nullptr && Holds(*container, x264->id)) return x264;
    const AVCodec* fitting = avcodec_find_encoder(container->video_codec);
    if (fitting == nullptr || fitting->type != AVMEDIA_TYPE_VIDEO) {
        throw ToolError(path + ": no video encoder here for its container (" + container->name +
                        "); name one with --codec, or use .mp4 or .mkv");
    }
    return fitting;
}

// Encoders of MPEG-1 and MPEG-2 video take only their standard frame
// rates, counted in frames; the others the source's own time base.
AVRational EncodingTimeBase(const AVCodec* encoder, const AVOutputFormat& container, AVRational streamBase, AVRational rate) {
    // So do containers of a constant rate (AVI, MXF, Ogg's Theora).
    const bool framesOnly = encoder->id == AV_CODEC_ID_MPEG1VIDEO || encoder->id == AV_CODEC_ID_MPEG2VIDEO ||
                            streamBase.den > 65535 || (container.flags & AVFMT_VARIABLE_FPS) == 0;
    return framesOnly && rate.num > 0 ? av_inv_q(rate) : streamBase;
}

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

// Encoders that give an animation's frames in one packet, or a few.
bool CombinesFrames(const AVCodec& encoder) {
    return std::strcmp(encoder.name, "libwebp_anim") == 0 || std::strncmp(encoder.name, "a64multi", 8) == 0;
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

// What a run tells beside its last line, shown only once it succeeds: a
// failed run says one line, its cause.
class Notes {
public:
    void Add(const std::string& line) { lines_.push_back(line); }
    void ShowOn(FILE* to) const {
        for (const std::string& line : lines_) std::fprintf(to, "nitrate: %s\n", line.c_str());
    }

private:
    std::vector<std::string> lines_;
};

// A sound or subtitle stream of the input, and what becomes of it.
struct KeptStream {
    AVStream* out = nullptr;                // copied as it is, or
    std::unique_ptr<SoundEncoder> sound;    // encoded anew, or
    Codec subtitleDecoder, subtitleEncoder; // a text subtitle converted
    int64_t lastDts = AV_NOPTS_VALUE;       // written last, in the output's time base
};

class VideoRun {
public:
    VideoRun(const VideoArguments& arguments, const std::string& written, FILE* shown, const CapturedStderr& printed)
        : arguments_(arguments), written_(written), part_(written + ".part"), shown_(shown), printed_(printed) {}

    int Run() {
        try {
            OpenInput();
            ChooseOutput();
            FitInMemory();
            StartThreads();
            OpenDecoder();
            OpenOutput();
            return Transcode();
        } catch (const std::bad_alloc&) {
            progress_.Stop();
            throw ToolError(started_ ? Stopped(OutOfMemory()) : arguments_.input + ": " + OutOfMemory());
        } catch (...) {
            progress_.Stop();
            throw;
        }
    }

private:
    const std::string& In() const { return arguments_.input; }
    const std::string& Out() const { return arguments_.output; }

    // The one line of a run that stops with frames not written.
    std::string Stopped(const std::string& cause) const {
        const std::string where = ended_ && treated_ == frames_ ? "its end" : "frame " + std::to_string(frames_ + 1);
        return Out() + ": not written, stopped at " + where + " of " + In() + ": " + cause;
    }

    // Why a library call failed: out of memory, where it says so itself or
    // in what it printed; else its own last error, or the error's text.
    bool SaysOutOfMemory(int error) const {
        const std::string said = LastLibraryError() + "\n" + printed_.LastLine();
        return IsOutOfMemory(error) || said.find("malloc") != std::string::npos ||
               said.find("Cannot allocate memory") != std::string::npos || said.find("out of memory") != std::string::npos;
    }
    std::string Cause(int error) const {
        if (SaysOutOfMemory(error)) return OutOfMemory();
        const std::string said = LastLibraryError();
        return said.empty() || said == AvError(error) ? AvError(error) : AvError(error) + ": " + said;
    }

    void OpenInput() {
        const std::string& path = In();
        std::error_code failure;
        if (!std::filesystem::exists(path, failure)) throw ToolError(path + ": no such file");
        if (std::filesystem::is_directory(path, failure)) throw ToolError(path + ": is a folder, not a video file");
        AVFormatContext* format = nullptr;
        ForgetLibraryErrors();
        if (const int error = avformat_open_input(&format, path.c_str(), nullptr, nullptr); error < 0) {
            if (error == AVERROR(ENOMEM)) throw std::bad_alloc();
            const std::string said = LastLibraryError();
            throw ToolError(path + ": cannot read it as a video (" + (said.empty() ? AvError(error) : said) + ")");
        }
        input_.reset(format);
        if (const int error = avformat_find_stream_info(format, nullptr); error < 0) {
            throw ToolError(path + ": cannot read its streams (" + AvError(error) + ")");
        }
        video_ = MovingPictures(*format);
        if (video_ < 0) {
            throw ToolError(path + (video_ == kOnlyACover ? ": has no video, only a cover picture; for the effect on it, "
                                                            "take the picture out (ffmpeg -i IN -an cover.png) and use "
                                                            "nitrate preview"
                                                          : ": has no video"));
        }
        AVStream* stream = format->streams[video_];
        decoderCodec_ = avcodec_find_decoder(stream->codecpar->codec_id);
        if (decoderCodec_ == nullptr) {
            throw ToolError(path + ": no decoder here for its video (" + avcodec_get_name(stream->codecpar->codec_id) + ")");
        }
        KeepKnownColourTags(*stream->codecpar);
        turns_ = QuarterTurns(stream, path);
        RefuseHdr(*stream->codecpar, path);
        width_ = stream->codecpar->width;
        height_ = stream->codecpar->height;
        if (width_ <= 0 || height_ <= 0) throw ToolError(path + ": its video has no picture size (the file may be cut short)");
        shownWidth_ = turns_ % 2 ? height_ : width_;
        shownHeight_ = turns_ % 2 ? width_ : height_;
        if (auto problem = frontend::PictureSizeProblem(shownWidth_, shownHeight_)) throw ToolError(path + ": " + *problem);
    }

    void ChooseOutput() {
        const std::string& path = Out();
        AVFormatContext* format = nullptr;
        avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str());
        if (format == nullptr) {
            throw ToolError(path + ": no container for its ending (use .mp4, .mkv, .mov, .webm...)");
        }
        output_.reset(format);
        if (const std::string why = WhyNoVideoFile(*format->oformat); !why.empty()) throw ToolError(path + ": " + why);
        encoderCodec_ = ChooseEncoder(arguments_.codec, format->oformat, path);
    }

    // Threads as many as the cores (or as the caller allows), and the
    // encoder's look-ahead as long as its own (or as the clip, if shorter);
    // where memory holds less, a shorter look-ahead first, then fewer
    // threads, and the run says so.
    void FitInMemory() {
        const std::vector<MemoryLimit> limits =
            arguments_.memoryBudget > 0 ? std::vector<MemoryLimit>{{GivenBudget(arguments_.memoryBudget), false}}
                                        : LimitsHere();
        const unsigned cores = std::max(1u, arguments_.mostThreads > 0 ? std::min(arguments_.mostThreads, CoresHere()) : CoresHere());
        const long frames = ExpectedFrames();
        const unsigned mostLookahead = frames > 0 ? static_cast<unsigned>(std::clamp<long>(frames, 1, kMostLookahead)) : kMostLookahead;
        plan_ = {cores, mostLookahead};
        const auto fit = [&] { return FitWithin(VideoNeeds(shownWidth_, shownHeight_, encoderCodec_->name, plan_), limits); };
        fit_ = fit();
        while (!fit_.fits && plan_.lookahead > kLeastLookahead) {
            plan_.lookahead = std::max(kLeastLookahead, plan_.lookahead - 10);
            fit_ = fit();
        }
        while (!fit_.fits && plan_.threads > 1) {
            --plan_.threads;
            fit_ = fit();
        }
        if (!fit_.fits) throw ToolError(In() + ": " + *frontend::MemoryProblem(What(), fit_.counted, fit_.budget));
        if (plan_.threads < cores || plan_.lookahead < mostLookahead) {
            notes_.Add(Out() + ": made with " + std::to_string(plan_.threads) + " of " + std::to_string(cores) +
                       " threads and a look-ahead of " + std::to_string(plan_.lookahead) + " frames, to need about " +
                       HumanBytes(fit_.counted) + " of memory within the " + HumanBytes(fit_.budget.bytes) + " " +
                       fit_.budget.holder);
        }
    }
    // Before the run is planned, within what it may take at all.
    std::string OutOfMemory() const {
        return fit_.budget.holder.empty() ? frontend::RanOutOfMemory(What(), 0, BudgetHere())
                                          : frontend::RanOutOfMemory(What(), fit_.counted, fit_.budget);
    }
    std::string What() const {
        return "a " + std::to_string(shownWidth_) + "x" + std::to_string(shownHeight_) + " video encoded with " +
               (encoderCodec_ != nullptr ? encoderCodec_->name : "its encoder");
    }

    // The frames the file says it has, or 0 where it does not say.
    long ExpectedFrames() const {
        const AVStream* in = input_->streams[video_];
        if (in->nb_frames > 0) return static_cast<long>(in->nb_frames);
        const AVRational rate = av_guess_frame_rate(input_.get(), const_cast<AVStream*>(in), nullptr);
        const double seconds = input_->duration > 0 ? input_->duration / double{AV_TIME_BASE} : 0.0;
        const double frames = rate.num > 0 && rate.den > 0 ? seconds * rate.num / rate.den + 0.5 : 0.0;
        // A broken header may claim what no file holds.
        return std::isfinite(frames) && frames < 1e9 ? static_cast<long>(frames) : 0;
    }

    // Every worker thread starts now, while the memory for its stack is
    // there for certain: a worker that failed to start later would end
    // the process.
    void StartThreads() {
        tbbThreads_.emplace(tbb::global_control::max_allowed_parallelism, plan_.threads);
        frontend::BandSlots();
    }

    void OpenDecoder() {
        const AVStream* stream = input_->streams[video_];
        decoder_.reset(avcodec_alloc_context3(decoderCodec_));
        if (!decoder_) throw std::bad_alloc();
        avcodec_parameters_to_context(decoder_.get(), stream->codecpar);
        decoder_->pkt_timebase = stream->time_base;
        decoder_->thread_count = static_cast<int>(plan_.threads);
        ForgetLibraryErrors();
        if (const int error = avcodec_open2(decoder_.get(), decoderCodec_, nullptr); error < 0) {
            if (SaysOutOfMemory(error)) throw std::bad_alloc();
            throw ToolError(In() + ": cannot decode its video (" + AvError(error) + ")");
        }
        // Every frame comes out at the first one's size, whatever follows.
        toRgb_.emplace(width_, height_, plan_.threads, UntaggedMatrix(width_, height_));
    }

    void OpenOutput() {
        AVFormatContext* format = output_.get();
        const AVCodec* encoder = encoderCodec_;
        const AVStream* in = input_->streams[video_];
        encoder_.reset(avcodec_alloc_context3(encoder));
        if (!encoder_) throw std::bad_alloc();
        AVCodecContext* e = encoder_.get();
        e->width = shownWidth_;
        e->height = shownHeight_;
        e->pix_fmt = EncodingFormat(encoder, *format->oformat, Out(), shownWidth_, shownHeight_);
        e->framerate = av_guess_frame_rate(input_.get(), const_cast<AVStream*>(in), nullptr);
        e->time_base = EncodingTimeBase(encoder, *format->oformat, in->time_base, e->framerate);
        e->sample_aspect_ratio = turns_ % 2 ? AVRational{in->codecpar->sample_aspect_ratio.den,
                                                         in->codecpar->sample_aspect_ratio.num}
                                            : in->codecpar->sample_aspect_ratio;
        e->thread_count = static_cast<int>(plan_.threads);
        // The source's colours, told to players as the source told them;
        // an untagged source's matrix as the tool read it.
        const AVCodecParameters& source = *in->codecpar;
        e->color_primaries = source.color_primaries;
        e->color_trc = source.color_trc;
        e->chroma_sample_location = source.chroma_location;
        if (IsRgb(e->pix_fmt)) {
            e->colorspace = AVCOL_SPC_RGB;
            e->color_range = AVCOL_RANGE_JPEG;
        } else {
            e->colorspace = source.color_space == AVCOL_SPC_RGB            ? AVCOL_SPC_BT709
                            : source.color_space == AVCOL_SPC_UNSPECIFIED ? UntaggedMatrix(width_, height_)
                                                                          : source.color_space;
            e->color_range = source.color_range == AVCOL_RANGE_JPEG || e->pix_fmt == AV_PIX_FMT_YUVJ420P ? AVCOL_RANGE_JPEG
                                                                                                          : AVCOL_RANGE_MPEG;
        }
        if (format->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (KeepsInterlacedFields()) {
            e->field_order = source.field_order;
            e->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
        } else {
            e->field_order = AV_FIELD_PROGRESSIVE;
        }
        // Frames in their own order where the container holds no times
        // to show them by.
        if (HoldsOnlyDecodingTimes(*format->oformat)) e->max_b_frames = 0;
        if (encoder->id == AV_CODEC_ID_H264) {
            // A quality that keeps the grain: x264's own tuning for it.
            av_opt_set(e->priv_data, "tune", "grain", 0);
            av_opt_set(e->priv_data, "preset", "medium", 0);
            av_opt_set_int(e->priv_data, "crf", arguments_.quality, 0);
            av_opt_set_int(e->priv_data, "rc-lookahead", plan_.lookahead, 0);
        }
        // x265 prints a banner and statistics of its own unless told not
        // to, and takes every core unless told its threads.
        if (encoder->id == AV_CODEC_ID_HEVC) {
            const std::string parameters = "log-level=none:pools=" + std::to_string(plan_.threads);
            av_opt_set(e->priv_data, "x265-params", parameters.c_str(), 0);
        }
        StartEncoder(encoder);
        fromRgb_.emplace(PixelKind{shownWidth_, shownHeight_, e->pix_fmt, e->colorspace, e->color_range}, plan_.threads);
        videoOut_ = avformat_new_stream(format, nullptr);
        if (videoOut_ == nullptr) throw std::bad_alloc();
        avcodec_parameters_from_context(videoOut_->codecpar, e);
        videoOut_->time_base = e->time_base;
        videoOut_->avg_frame_rate = e->framerate;
        videoOut_->sample_aspect_ratio = e->sample_aspect_ratio;
        KeepOtherStreams();
        CopyTags(in->metadata, &videoOut_->metadata);
        CopyTags(input_->metadata, &format->metadata);
        CopyChapters(*input_, *format);
        ForgetLibraryErrors();
        // Muxers that read back what they wrote open the file by its name.
        av_freep(&format->url);
        format->url = av_strdup(part_.path().c_str());
        if (format->url == nullptr) throw std::bad_alloc();
        if (const int error = avio_open(&format->pb, part_.path().c_str(), AVIO_FLAG_WRITE); error < 0) {
            throw ToolError(Out() + ": cannot write (" + AvError(error) + ")");
        }
        if (const int error = avformat_write_header(format, nullptr); error < 0) {
            if (error == AVERROR_EXPERIMENTAL) {
                throw ToolError(Out() + ": its container holds " + SoundCodecs() +
                                " sound only as an untested feature; use .mkv, which holds any");
            }
            if (error == AVERROR(ENOMEM)) throw std::bad_alloc();
            const std::string said = LastLibraryError();
            throw ToolError(Out() + ": cannot write this video as " + ContainerName() + " (" +
                            (said.empty() ? AvError(error) : said) + ")");
        }
        for (const auto& [index, cover] : covers_) {
            AVPacket* picture = av_packet_clone(&input_->streams[index]->attached_pic);
            if (picture == nullptr) throw std::bad_alloc();
            picture->stream_index = cover->index;
            picture->pts = picture->dts = 0;
            const int error = av_write_frame(format, picture);
            av_packet_free(&picture);
            if (error < 0) throw ToolError(Out() + ": cannot write its cover picture (" + AvError(error) + ")");
        }
        started_ = true;
    }

    std::string ContainerName() const {
        const AVOutputFormat* container = output_->oformat;
        return container->long_name != nullptr ? container->long_name : container->name;
    }

    // The sound as it is where the container holds it, else encoded anew;
    // the subtitles where the container holds them, or converted between
    // text formats; attached files and cover pictures where it holds them.
    // What is left out is named.
    void KeepOtherStreams() {
        AVFormatContext* format = output_.get();
        const AVOutputFormat& container = *format->oformat;
        std::vector<std::string> leftOut;
        for (unsigned i = 0; i < input_->nb_streams; ++i) {
            const AVStream* stream = input_->streams[i];
            const AVMediaType type = stream->codecpar->codec_type;
            const AVCodecID id = stream->codecpar->codec_id;
            const std::string named = "stream " + std::to_string(i) + " (" + avcodec_get_name(id) + ")";
            const int index = static_cast<int>(i);
            if (type == AVMEDIA_TYPE_AUDIO) {
                if (stream->codecpar->sample_rate <= 0 || stream->codecpar->ch_layout.nb_channels <= 0) {
                    notes_.Add(In() + ": its sound " + named + " has no sample rate or channels (the file may be cut "
                               "short), left out");
                    continue;
                }
                if (container.audio_codec == AV_CODEC_ID_NONE) {
                    leftOut.push_back("the sound of " + named);
                    continue;
                }
                if (Holds(container, id)) {
                    kept_[index].out = CopyStream(*stream);
                    continue;
                }
                const AVCodec* encoder = SoundEncoderFor(container);
                if (encoder == nullptr || !Holds(container, encoder->id)) {
                    throw ToolError(Out() + ": its container cannot hold the sound (" + avcodec_get_name(id) +
                                    "), and no encoder here makes a sound it holds; .mkv holds any");
                }
                try {
                    kept_[index].sound = std::make_unique<SoundEncoder>(*stream, *encoder, *format);
                } catch (const ToolError& error) {
                    throw ToolError(Out() + ": " + named + ": " + error.what());
                }
                CopyTags(stream->metadata, &kept_[index].sound->stream()->metadata);
                kept_[index].out = kept_[index].sound->stream();
                notes_.Add(Out() + ": its container cannot hold the sound of " + named + ", encoded as " + encoder->name);
            } else if (type == AVMEDIA_TYPE_SUBTITLE) {
                if (avformat_query_codec(&container, id, FF_COMPLIANCE_NORMAL) == 1) {
                    kept_[index].out = CopyStream(*stream);
                } else if (!ConvertSubtitles(*stream, index)) {
                    leftOut.push_back("the subtitles of " + named);
                }
            } else if (type == AVMEDIA_TYPE_ATTACHMENT) {
                if (HoldsAttachments(container) && stream->codecpar->extradata_size > 0) {
                    CopyStream(*stream);
                } else {
                    const AVDictionaryEntry* name = av_dict_get(stream->metadata, "filename", nullptr, 0);
                    leftOut.push_back("the attached file " + (name != nullptr ? std::string(name->value) + " " : std::string()) +
                                      "(stream " + std::to_string(i) + ")");
                }
            } else if (type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
                if (HoldsCoverPictures(container) && stream->attached_pic.size > 0) {
                    if (HoldsAttachments(container)) {
                        AttachCover(*stream);
                    } else {
                        covers_[index] = CopyStream(*stream);
                    }
                } else {
                    leftOut.push_back("the cover picture of " + named);
                }
            }
        }
        if (!leftOut.empty()) {
            std::string list;
            for (size_t i = 0; i < leftOut.size(); ++i) list += (i == 0 ? "" : i + 1 == leftOut.size() ? " and " : ", ") + leftOut[i];
            notes_.Add(Out() + ": its container cannot hold " + list + ", left out" + MatroskaAdvice(container, "them"));
        }
    }

    // A cover picture as Matroska holds one: an attached file, named as
    // players look for it.
    void AttachCover(const AVStream& stream) {
        const bool png = stream.codecpar->codec_id == AV_CODEC_ID_PNG;
        AVStream* cover = avformat_new_stream(output_.get(), nullptr);
        if (cover == nullptr) throw std::bad_alloc();
        AVCodecParameters& held = *cover->codecpar;
        held.codec_type = AVMEDIA_TYPE_ATTACHMENT;
        held.codec_id = stream.codecpar->codec_id;
        const AVPacket& picture = stream.attached_pic;
        held.extradata = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(picture.size) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (held.extradata == nullptr) throw std::bad_alloc();
        std::memcpy(held.extradata, picture.data, static_cast<size_t>(picture.size));
        held.extradata_size = picture.size;
        const AVDictionaryEntry* name = av_dict_get(stream.metadata, "filename", nullptr, 0);
        av_dict_set(&cover->metadata, "filename", name != nullptr ? name->value : png ? "cover.png" : "cover.jpg", 0);
        av_dict_set(&cover->metadata, "mimetype", png ? "image/png" : "image/jpeg", 0);
    }

    AVStream* CopyStream(const AVStream& stream) {
        AVStream* copy = avformat_new_stream(output_.get(), nullptr);
        if (copy == nullptr || avcodec_parameters_copy(copy->codecpar, stream.codecpar) < 0) throw std::bad_alloc();
        copy->codecpar->codec_tag = 0;
        copy->time_base = stream.time_base;
        copy->disposition = stream.disposition;
        CopyTags(stream.metadata, &copy->metadata);
        // An attached file's name and type are what it is.
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_ATTACHMENT) av_dict_copy(&copy->metadata, stream.metadata, 0);
        return copy;
    }

    // Text subtitles the container holds in another text format (MP4's
    // mov_text, Matroska's ASS), converted as ffmpeg converts them.
    bool ConvertSubtitles(const AVStream& stream, int index) {
        const AVOutputFormat& container = *output_->oformat;
        // The container's own text format, or the first it holds.
        AVCodecID target = container.subtitle_codec;
        for (const AVCodecID text : {AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_ASS, AV_CODEC_ID_SUBRIP, AV_CODEC_ID_WEBVTT}) {
            if (target == AV_CODEC_ID_NONE && avformat_query_codec(&container, text, FF_COMPLIANCE_NORMAL) == 1) target = text;
        }
        const AVCodecDescriptor* from = avcodec_descriptor_get(stream.codecpar->codec_id);
        const AVCodecDescriptor* to = avcodec_descriptor_get(target);
        const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
        const AVCodec* encoder = avcodec_find_encoder(target);
        const auto text = [](const AVCodecDescriptor* d) { return d != nullptr && (d->props & AV_CODEC_PROP_TEXT_SUB) != 0; };
        if (!text(from) || !text(to) || decoder == nullptr || encoder == nullptr) return false;
        KeptStream& kept = kept_[index];
        kept.subtitleDecoder.reset(avcodec_alloc_context3(decoder));
        kept.subtitleEncoder.reset(avcodec_alloc_context3(encoder));
        if (!kept.subtitleDecoder || !kept.subtitleEncoder) throw std::bad_alloc();
        avcodec_parameters_to_context(kept.subtitleDecoder.get(), stream.codecpar);
        kept.subtitleDecoder->pkt_timebase = stream.time_base;
        if (avcodec_open2(kept.subtitleDecoder.get(), decoder, nullptr) < 0) return false;
        AVCodecContext& e = *kept.subtitleEncoder;
        e.time_base = kMicroseconds;
        const AVCodecContext& d = *kept.subtitleDecoder;
        if (d.subtitle_header != nullptr) {
            e.subtitle_header = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(d.subtitle_header_size) + 1));
            if (e.subtitle_header == nullptr) throw std::bad_alloc();
            std::memcpy(e.subtitle_header, d.subtitle_header, static_cast<size_t>(d.subtitle_header_size));
            e.subtitle_header_size = d.subtitle_header_size;
        }
        if (avcodec_open2(&e, encoder, nullptr) < 0) return false;
        AVStream* out = avformat_new_stream(output_.get(), nullptr);
        if (out == nullptr) throw std::bad_alloc();
        avcodec_parameters_from_context(out->codecpar, &e);
        out->time_base = AVRational{1, 1000};
        out->disposition = stream.disposition;
        CopyTags(stream.metadata, &out->metadata);
        kept.out = out;
        return true;
    }

    // Encoders print their banners and some failures themselves: kept out
    // of the output, and a failure told in the tool's line.
    void StartEncoder(const AVCodec* encoder) {
        ForgetLibraryErrors();
        CapturedStderr printed;
        const int error = avcodec_open2(encoder_.get(), encoder, nullptr);
        if (error >= 0) return;
        const std::string said = printed.LastLine().empty() ? LastLibraryError() : printed.LastLine();
        const std::string start = std::string("cannot start the ") + encoder->name + " encoder";
        if (IsOutOfMemory(error) || said.find("malloc") != std::string::npos) {
            throw ToolError(Out() + ": " + start + ": " + OutOfMemory());
        }
        throw ToolError(Out() + ": " + start + " (" + (said.empty() ? AvError(error) : said) + ")");
    }

    // The sound streams' codecs, named as ffmpeg names them: "flac, opus".
    std::string SoundCodecs() const {
        std::string names;
        for (const auto& [in, kept] : kept_) {
            if (kept.out == nullptr || kept.out->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
            names += (names.empty() ? "" : ", ") + std::string(avcodec_get_name(kept.out->codecpar->codec_id));
        }
        return names;
    }

    // A packet into the output, in the order the muxer keeps; the muxer's
    // failure, with what it said, stops the run.
    void Write(AVPacket& packet) {
        ForgetLibraryErrors();
        if (const int error = av_interleaved_write_frame(output_.get(), &packet); error < 0) {
            if (SaysOutOfMemory(error)) throw std::bad_alloc();
            throw ToolError(Stopped("cannot write it (" + Cause(error) + ")"));
        }
    }

    // A copied or encoded packet of another stream, unless it would go
    // back in time (two joined parts that overlap by a packet of sound).
    void WriteKept(AVPacket& packet, KeptStream& kept) {
        if (packet.dts != AV_NOPTS_VALUE) {
            if (kept.lastDts != AV_NOPTS_VALUE && packet.dts <= kept.lastDts) return;
            kept.lastDts = packet.dts;
        }
        Write(packet);
    }

    void Encode(const AVFrame* frame) {
        ForgetLibraryErrors();
        if (const int error = avcodec_send_frame(encoder_.get(), frame); error < 0 && error != AVERROR_EOF) {
            throw ToolError(Stopped("cannot encode it (" + Cause(error) + ")"));
        }
        Packet packet(av_packet_alloc());
        if (!packet) throw std::bad_alloc();
        for (;;) {
            const int got = avcodec_receive_packet(encoder_.get(), packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            if (got < 0) throw ToolError(Stopped("cannot encode it (" + Cause(got) + ")"));
            av_packet_rescale_ts(packet.get(), encoder_->time_base, videoOut_->time_base);
            packet->stream_index = videoOut_->index;
            ++encoded_;
            Write(*packet);
        }
    }

    // One decoded frame: to RGB, upright, the effect, to the encoder's pixels.
    Frame Treat(const AVFrame* decoded) {
        const long number = ++treated_;
        if (decoded->width <= 0 || decoded->height <= 0 || av_pix_fmt_desc_get(static_cast<AVPixelFormat>(decoded->format)) == nullptr) {
            throw ToolError(In() + ": frame " + std::to_string(number) + " decodes to no picture");
        }
        if (!host_) {
            host_ = std::make_unique<frontend::EffectHost>(shownWidth_, shownHeight_, frontend::Resolve(arguments_.effect.choices),
                                                           ResolveSheet(arguments_.effect));
            host_->SetMostPaintThreads(static_cast<int32_t>(plan_.threads));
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
        encoded->interlaced_frame = decoded->interlaced_frame;
        encoded->top_field_first = decoded->top_field_first;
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
    // to encode; a packet of another stream to keep; or the end.
    struct Item {
        Frame frame;
        Packet other;
        KeptStream* kept = nullptr;
        bool end = false;
    };

    // Decoded frames of a packet (or of the decoder's last ones, at null).
    void Decode(const AVPacket* packet, std::vector<std::unique_ptr<Item>>& ready) {
        ForgetLibraryErrors();
        if (const int error = avcodec_send_packet(decoder_.get(), packet); error < 0 && error != AVERROR_EOF) {
            if (SaysOutOfMemory(error)) throw std::bad_alloc();
            throw ToolError(In() + ": broken video at frame " + std::to_string(decoded_ + 1) + " (" + AvError(error) + ")");
        }
        for (;;) {
            auto item = std::make_unique<Item>();
            item->frame.reset(av_frame_alloc());
            if (!item->frame) throw std::bad_alloc();
            const int received = avcodec_receive_frame(decoder_.get(), item->frame.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
            if (received < 0) {
                if (SaysOutOfMemory(received)) throw std::bad_alloc();
                throw ToolError(In() + ": broken video at frame " + std::to_string(decoded_ + 1) + " (" +
                                AvError(received) + ")");
            }
            ++decoded_;
            if (!arguments_.keepFields && (item->frame->interlaced_frame || deinterlacer_)) {
                Deinterlace(item->frame.get(), ready);
                continue;
            }
            ready.push_back(std::move(item));
        }
    }

    // Whole frames of interlaced ones (or at null the deinterlacer's last).
    void Deinterlace(const AVFrame* frame, std::vector<std::unique_ptr<Item>>& ready) {
        if (!deinterlacer_) {
            if (frame == nullptr) return;
            deinterlacer_.emplace(plan_.threads);
        }
        if (frame != nullptr && frame->interlaced_frame) deinterlaced_ = true;
        std::vector<Frame> whole;
        try {
            deinterlacer_->Take(frame, whole);
        } catch (const ToolError& error) {
            throw ToolError(In() + ": " + error.what());
        }
        for (Frame& made : whole) {
            auto item = std::make_unique<Item>();
            item->frame = std::move(made);
            ready.push_back(std::move(item));
        }
    }

    // Where the output starts: at zero, in a container that plays from
    // there, or in a broadcast's at the source's start if it has one; every
    // stream moved alike.
    int64_t Shift() const {
        int64_t start = AV_NOPTS_VALUE;
        for (unsigned i = 0; i < input_->nb_streams; ++i) {
            const AVStream* stream = input_->streams[i];
            const bool kept = static_cast<int>(i) == video_ || kept_.count(static_cast<int>(i)) != 0;
            if (!kept || stream->start_time == AV_NOPTS_VALUE) continue;
            const int64_t at = av_rescale_q(stream->start_time, stream->time_base, kMicroseconds);
            if (start == AV_NOPTS_VALUE || at < start) start = at;
        }
        if (start == AV_NOPTS_VALUE) return 0;
        if (!StartsAtZero(output_->oformat->name) && start >= 0) return 0;
        return -start;
    }

    // The end the file declares for its streams, in microseconds, where its
    // header says it (not where libavformat guessed it from its size).
    std::optional<int64_t> DeclaredEnd() const {
        if (input_->duration <= 0 || input_->duration_estimation_method != AVFMT_DURATION_FROM_STREAM) return std::nullopt;
        if (input_->iformat->flags & AVFMT_TS_DISCONT) return std::nullopt;
        return (input_->start_time != AV_NOPTS_VALUE ? input_->start_time : 0) + input_->duration;
    }

    // Follows what has been read: the latest end of any packet, in the
    // source's own times.
    void NoteEnd(const AVPacket& packet, const AVStream& stream) {
        if (packet.pts == AV_NOPTS_VALUE) return;
        const int64_t end = av_rescale_q(packet.pts + std::max<int64_t>(0, packet.duration), stream.time_base, kMicroseconds);
        readEnd_ = std::max(readEnd_, end);
    }

    // The next item from the file, in its order; nothing after the end.
    std::unique_ptr<Item> Next() {
        while (ready_.empty() && !ended_) {
            Packet packet(av_packet_alloc());
            if (!packet) throw std::bad_alloc();
            ForgetLibraryErrors();
            const int read = av_read_frame(input_.get(), packet.get());
            if (read == AVERROR_EOF || (read < 0 && read != AVERROR(ENOMEM) && decoded_ > 0)) {
                // A file that cannot be read on after some frames is cut
                // short: what came before it is written, and said.
                if (read != AVERROR_EOF) cutAt_ = AvError(read);
                Decode(nullptr, ready_);
                Deinterlace(nullptr, ready_);
                ready_.push_back(std::make_unique<Item>());
                ready_.back()->end = true;
                ended_ = true;
                continue;
            }
            if (read == AVERROR(ENOMEM)) throw std::bad_alloc();
            if (read < 0) throw ToolError(In() + ": cannot read on (" + AvError(read) + ")");
            const int index = packet->stream_index;
            const AVStream& stream = *input_->streams[index];
            if (index != video_ && kept_.count(index) == 0) continue;
            NoteEnd(*packet, stream);
            timeline_->Place(*packet, index, stream.time_base);
            if (index == video_) {
                Decode(packet.get(), ready_);
                continue;
            }
            KeptStream& kept = kept_.at(index);
            const bool holdsNegativeTimes = (output_->oformat->flags & AVFMT_TS_NEGATIVE) != 0;
            if (!holdsNegativeTimes && kept.sound == nullptr && OnlyPriming(*packet, stream)) continue;
            auto item = std::make_unique<Item>();
            item->other = std::move(packet);
            item->kept = &kept;
            ready_.push_back(std::move(item));
        }
        if (ready_.empty()) return nullptr;
        std::unique_ptr<Item> item = std::move(ready_.front());
        ready_.erase(ready_.begin());
        return item;
    }

    // A packet of another stream into the output: as it is, encoded anew,
    // or its subtitles converted.
    void Keep(AVPacket& packet, KeptStream& kept) {
        const int source = packet.stream_index;
        const AVRational base = input_->streams[source]->time_base;
        if (kept.sound) {
            kept.sound->Feed(&packet, [&](AVPacket& made) { WriteKept(made, kept); });
            return;
        }
        if (kept.subtitleDecoder) {
            AVSubtitle subtitle{};
            int got = 0;
            if (avcodec_decode_subtitle2(kept.subtitleDecoder.get(), &subtitle, &got, &packet) < 0 || got == 0) return;
            // Its times as the packet's, its showing from its start.
            const int64_t start = av_rescale_q(packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts, base, kMicroseconds) +
                                  int64_t{subtitle.start_display_time} * 1000;
            subtitle.end_display_time -= subtitle.start_display_time;
            subtitle.start_display_time = 0;
            subtitle.pts = start;
            std::vector<uint8_t> buffer(1 << 16);
            const int size = avcodec_encode_subtitle(kept.subtitleEncoder.get(), buffer.data(), static_cast<int>(buffer.size()), &subtitle);
            const uint32_t shown = subtitle.end_display_time;
            avsubtitle_free(&subtitle);
            if (size <= 0) return;
            Packet made(av_packet_alloc());
            if (!made || av_new_packet(made.get(), size) < 0) throw std::bad_alloc();
            std::memcpy(made->data, buffer.data(), static_cast<size_t>(size));
            made->pts = made->dts = av_rescale_q(start, kMicroseconds, kept.out->time_base);
            made->duration = av_rescale_q(shown, AVRational{1, 1000}, kept.out->time_base);
            made->stream_index = kept.out->index;
            WriteKept(*made, kept);
            return;
        }
        av_packet_rescale_ts(&packet, base, kept.out->time_base);
        packet.stream_index = kept.out->index;
        packet.pos = -1;
        WriteKept(packet, kept);
    }

    int Transcode() {
        timeline_.emplace((input_->iformat->flags & AVFMT_TS_DISCONT) != 0, Shift());
        const long expected = ExpectedFrames();
        progress_ = Progress(expected, shown_);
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
                    } else if (item->other) {
                        Keep(*item->other, *item->kept);
                    } else if (item->end) {
                        if (frames_ == 0) throw ToolError(In() + ": its video has no frame that decodes");
                        Encode(nullptr);
                        for (auto& entry : kept_) {
                            KeptStream& kept = entry.second;
                            if (kept.sound) kept.sound->Feed(nullptr, [&](AVPacket& made) { WriteKept(made, kept); });
                        }
                    }
                }));
        // Every frame read is in the file, or the run says it is not (an
        // animation's encoder gives its frames as one).
        if (encoded_ != frames_ && !CombinesFrames(*encoderCodec_)) {
            throw ToolError(Stopped("the " + std::string(encoderCodec_->name) + " encoder gave " + std::to_string(encoded_) +
                                    " of the " + std::to_string(frames_) + " frames sent to it" +
                                    (LastLibraryError().empty() ? "" : " (" + LastLibraryError() + ")")));
        }
        ForgetLibraryErrors();
        if (const int error = av_write_trailer(output_.get()); error < 0) {
            throw ToolError(Stopped("cannot write it (" + Cause(error) + ")"));
        }
        const int closed = avio_closep(&output_->pb);
        if (closed < 0 || output_->pb != nullptr) throw ToolError(Stopped("cannot write it (" + AvError(closed) + ")"));
        progress_.Finish(frames_);
        std::error_code failure;
        std::filesystem::rename(part_.path(), written_, failure);
        if (failure) throw ToolError(Out() + ": cannot write (" + failure.message() + ")");
        // A file cut short: its frames before the cut are written, and the
        // run says so and fails.
        const std::optional<int64_t> declared = DeclaredEnd();
        const AVRational rate = encoder_->framerate;
        const int64_t frameTime = rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), kMicroseconds) : AV_TIME_BASE / 25;
        const bool shortOfItsEnd = declared && readEnd_ != INT64_MIN &&
                                   *declared - readEnd_ > std::max<int64_t>(AV_TIME_BASE / 2, 3 * frameTime);
        const bool shortOfItsFrames = input_->streams[video_]->nb_frames > 0 && decoded_ < input_->streams[video_]->nb_frames;
        if (!cutAt_.empty() || shortOfItsEnd || shortOfItsFrames) {
            std::string where;
            if (shortOfItsFrames) {
                where = "it has " + std::to_string(decoded_) + " of the " + Frames(static_cast<long>(input_->streams[video_]->nb_frames)) +
                        " it declares";
            } else if (shortOfItsEnd) {
                char seconds[96];
                std::snprintf(seconds, sizeof seconds, "it ends at %.2f s of the %.2f s it declares",
                              (readEnd_ - input_->start_time) / double{AV_TIME_BASE}, input_->duration / double{AV_TIME_BASE});
                where = seconds;
            } else {
                where = "it cannot be read on after frame " + std::to_string(decoded_) + " (" + cutAt_ + ")";
            }
            std::fprintf(shown_, "nitrate: %s: is cut short (%s); the %s before the cut %s in %s\n", In().c_str(), where.c_str(),
                         Frames(frames_).c_str(), frames_ == 1 ? "is" : "are", Out().c_str());
            return 1;
        }
        notes_.ShowOn(shown_);
        std::fprintf(shown_, "nitrate: %s of %dx%d%s with \"%s\" in %s\n", Frames(frames_).c_str(), shownWidth_, shownHeight_,
                     Deinterlaced().c_str(), host_->sentCommand().c_str(), Out().c_str());
        return 0;
    }

    std::string Deinterlaced() const { return deinterlaced_ ? ", deinterlaced," : ""; }

    // The source's fields, where they are kept as they are, told to the
    // encoder and the players.
    bool KeepsInterlacedFields() const {
        const AVFieldOrder order = input_->streams[video_]->codecpar->field_order;
        return arguments_.keepFields && order != AV_FIELD_UNKNOWN && order != AV_FIELD_PROGRESSIVE;
    }

    const VideoArguments& arguments_;
    const std::string written_;  // the file to make: OUT, or where OUT links to
    Temporary part_;
    FILE* shown_;
    const CapturedStderr& printed_;
    Notes notes_;
    std::unique_ptr<AVFormatContext, FormatCloser> input_;
    std::unique_ptr<AVFormatContext, OutputCloser> output_;
    const AVCodec* decoderCodec_ = nullptr;
    const AVCodec* encoderCodec_ = nullptr;
    Codec decoder_, encoder_;
    int video_ = -1;
    int turns_ = 0;
    VideoPlan plan_;
    MemoryFit fit_;
    std::optional<tbb::global_control> tbbThreads_;
    int32_t width_ = 0, height_ = 0, shownWidth_ = 0, shownHeight_ = 0;
    AVStream* videoOut_ = nullptr;
    std::map<int, KeptStream> kept_;  // input stream of sound or subtitles, and its output
    std::map<int, AVStream*> covers_;  // input stream of a cover picture to its copy
    std::optional<Timeline> timeline_;
    std::optional<Deinterlacer> deinterlacer_;
    bool deinterlaced_ = false;
    std::optional<ToRgb> toRgb_;
    std::optional<FromRgb> fromRgb_;
    std::vector<uint8_t> rgb_, turned_;
    std::unique_ptr<frontend::EffectHost> host_;
    Progress progress_;
    std::vector<std::unique_ptr<Item>> ready_;  // decoded, not yet taken
    bool started_ = false;  // the output is being written
    bool ended_ = false;
    std::string cutAt_;  // why the file could not be read on, if it could not
    int64_t readEnd_ = INT64_MIN;
    long decoded_ = 0;
    long treated_ = 0;
    long encoded_ = 0;  // packets of video the encoder gave
    int64_t lastTime_ = AV_NOPTS_VALUE;  // of the frame treated last, in the encoder's time base
    long frames_ = 0;
};

// The file to write for OUT: where it links to, if it is a link, so that
// the link stays and its file is replaced.
std::string WrittenFor(const std::string& output) {
    std::filesystem::path path = output;
    std::error_code failure;
    // As the system follows links, to a file that may not be there yet.
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(path, failure); ++hops) {
        const std::filesystem::path target = std::filesystem::read_symlink(path, failure);
        if (failure) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path.string();
}

}  // namespace

int RunVideo(const VideoArguments& arguments) {
    KeepLibraryMessages();  // their messages come as ours, one line
    std::error_code failure;
    if (std::filesystem::is_directory(arguments.output, failure)) {
        throw ToolError(arguments.output + ": is a folder; name the video file to make in it");
    }
    const std::string written = WrittenFor(arguments.output);
    // Before the temporary name is used at all, even for cleaning up.
    CheckOutputSpares(arguments.input, written);
    // What the libraries print themselves is kept from the terminal: the
    // tool's lines go to standard error as it was.
    CapturedStderr printed;
    FILE* shown = fdopen(dup(printed.original()), "w");
    if (shown == nullptr) shown = stderr;
    try {
        VideoRun run(arguments, written, shown, printed);
        const int code = run.Run();
        if (shown != stderr) std::fclose(shown);
        return code;
    } catch (...) {
        if (shown != stderr) std::fclose(shown);
        // Nothing half-written stays.
        std::error_code ignored;
        std::filesystem::remove(written + ".part", ignored);
        throw;
    }
}

}  // namespace nitrate::tool
