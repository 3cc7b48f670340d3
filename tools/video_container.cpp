/*
 * Answers what a libavformat output container can take, from its short name, flags, default codecs
 * and libavformat's own codec query. Nothing is kept between calls, and a refusal comes back as
 * message text, where an empty string means there is nothing to report.
 */
#include "tools/video_container.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace nitrate::tool {

namespace {

// Compares the whole name, case included, so "matroska" does not match libavformat's separate
// "webm" muxer.
bool Named(const AVOutputFormat& container, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&container](const char* name) { return std::strcmp(container.name, name) == 0; });
}

// What containers without a list of their own hold so that players decode
// it: MPEG-TS's stream types, Ogg's codecs.
constexpr AVCodecID kTransportStreamCodecs[] = {
    AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264, AV_CODEC_ID_HEVC,
    AV_CODEC_ID_CAVS,       AV_CODEC_ID_DIRAC,      AV_CODEC_ID_VC1,   AV_CODEC_ID_AV1,  AV_CODEC_ID_MP2,
    AV_CODEC_ID_MP3,        AV_CODEC_ID_AAC,        AV_CODEC_ID_AAC_LATM, AV_CODEC_ID_AC3, AV_CODEC_ID_EAC3,
    AV_CODEC_ID_DTS,        AV_CODEC_ID_TRUEHD,     AV_CODEC_ID_OPUS,  AV_CODEC_ID_S302M, AV_CODEC_ID_DVB_SUBTITLE,
    AV_CODEC_ID_DVB_TELETEXT};
constexpr AVCodecID kOggCodecs[] = {AV_CODEC_ID_THEORA, AV_CODEC_ID_VP8,  AV_CODEC_ID_VORBIS,
                                    AV_CODEC_ID_OPUS,   AV_CODEC_ID_FLAC, AV_CODEC_ID_SPEEX};

// N is deduced from the array, so a table can grow without a count to update.
template <size_t N>
bool Among(const AVCodecID (&codecs)[N], AVCodecID codec) {
    return std::find(std::begin(codecs), std::end(codecs), codec) != std::end(codecs);
}

}  // namespace

// The two tables are final: H.264 is accepted for "mpegts" and refused for "ogg" without
// libavformat being asked.
bool Holds(const AVOutputFormat& container, AVCodecID codec) {
    if (Named(container, {"mpegts"})) return Among(kTransportStreamCodecs, codec);
    if (Named(container, {"ogg", "ogv"})) return Among(kOggCodecs, codec);
    const int answer = avformat_query_codec(&container, codec, FF_COMPLIANCE_NORMAL);
    // Zero is a firm no and returns false here; only a negative answer, meaning libavformat has no
    // information, goes on to the default codecs.
    if (answer >= 0) return answer == 1;
    // A container that does not say holds its own codecs for certain; the
    // others it may take and write as something no player reads.
    return codec == container.video_codec || codec == container.audio_codec || codec == container.subtitle_codec;
}

// Each reason starts with a verb, to be read after a subject such as the file's name.
std::string WhyNoVideoFile(const AVOutputFormat& container) {
    const std::string kind = std::string(container.long_name != nullptr ? container.long_name : container.name);
    // Tested before the flags because image2 also sets AVFMT_NOFILE and would otherwise be
    // reported as many files.
    if (Named(container, {"image2", "image2pipe", "ico", "fits"})) {
        return "is a picture; for the effect on a picture use nitrate preview, or name a video file (.mp4, .mkv...)";
    }
    // With this flag the muxer opens its outputs itself instead of writing to one the caller
    // opened.
    if (container.flags & AVFMT_NOFILE) {
        return "is written as many files (" + kind + "), which this tool does not make; name one video file (.mp4, .mkv...)";
    }
    // Sound files whose only picture is a cover.
    if (container.video_codec == AV_CODEC_ID_NONE || Named(container, {"aiff", "mp3", "flac"})) {
        return "holds no video (" + kind + "); name a video file (.mp4, .mkv...)";
    }
    return "";
}

bool HoldsAttachments(const AVOutputFormat& container) { return Named(container, {"matroska"}); }

bool HoldsCoverPictures(const AVOutputFormat& container) {
    // "ipod" is libavformat's muxer for .m4a and .m4v files.
    return Named(container, {"matroska", "mp4", "mov", "ipod"});
}

bool HoldsOnlyDecodingTimes(const AVOutputFormat& container) { return Named(container, {"avi"}); }

std::string MatroskaAdvice(const AVOutputFormat& container, const std::string& what) {
    // The leading semicolon lets the text be appended to a message: "fonts" gives "; .mkv holds
    // fonts".
    return Named(container, {"matroska"}) ? "" : "; .mkv holds " + what;
}

}  // namespace nitrate::tool
