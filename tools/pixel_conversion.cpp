/*
 * Turns decoded frames of whatever layout into packed 8-bit RGB, and packed RGB back into frames
 * for an encoder, both through libswscale. Both directions get their context from Converter, which
 * sets sizes, formats, matrices and ranges, and both pass RGB through an aligned frame of their
 * own, as packed rows lack the padding swscale's vector code wants. ToRgb builds its context on
 * the first frame and again when the kind of frame changes; FromRgb builds its one in the
 * constructor. Colour tags are checked against libavutil's names before they are used.
 */
#include "tools/pixel_conversion.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "frontend/settings/memory_check.h"
#include "tools/memory_budget.h"
#include "tools/tool_error.h"

namespace nitrate::tool {

namespace {

// The name only feeds error messages; a std::string must not be built from null, hence the
// fallback.
std::string FormatName(AVPixelFormat format) {
    const char* name = av_get_pix_fmt_name(format);
    return name != nullptr ? name : "unknown";
}

// Ranges as swscale takes them: 1 for full (0-255), 0 for limited (16-235).
// A "j" format is full whatever its tag says.
bool IsFullRange(const PixelKind& kind) {
    switch (kind.format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P:
            return true;
        default:
            break;
    }
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(kind.format);
    // For RGB the range tag is ignored too.
    if (descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0) return true;
    // An unspecified range counts as limited here, just like AVCOL_RANGE_MPEG.
    return kind.range == AVCOL_RANGE_JPEG;
}

// Decoding as ffmpeg decodes, so that frames are those ffmpeg gives.
constexpr int kDecodingFlags = SWS_BICUBIC;
// Encoding: the chroma of two pixels by their mean, which undoes the
// decoding's interpolation closely (about 47 dB at 4:2:0, against 40 dB
// with bicubic).
constexpr int kEncodingFlags = SWS_AREA | SWS_ACCURATE_RND;

// A conversion from one kind to another, with the colour handling of
// ffmpeg's own.
std::unique_ptr<SwsContext, ScaleCloser> Converter(const PixelKind& from, const PixelKind& to, int flags, unsigned threads) {
    std::unique_ptr<SwsContext, ScaleCloser> scale(sws_alloc_context());
    if (!scale) throw std::bad_alloc();
    // Sizes, formats, flags and threads have to be set before sws_init_context, which picks the
    // conversion routines from them.
    av_opt_set_int(scale.get(), "srcw", from.width, 0);
    av_opt_set_int(scale.get(), "srch", from.height, 0);
    av_opt_set_int(scale.get(), "src_format", from.format, 0);
    av_opt_set_int(scale.get(), "dstw", to.width, 0);
    av_opt_set_int(scale.get(), "dsth", to.height, 0);
    av_opt_set_int(scale.get(), "dst_format", to.format, 0);
    av_opt_set_int(scale.get(), "sws_flags", flags, 0);
    av_opt_set_int(scale.get(), "threads", threads, 0);
    if (const int error = sws_init_context(scale.get(), nullptr, nullptr); error < 0) {
        if (error == AVERROR(ENOMEM)) throw std::bad_alloc();
        throw ToolError("cannot convert " + FormatName(from.format) + " pixels to " + FormatName(to.format));
    }
    // The matrix each side is written in (BT.601 where untagged, as
    // players take it), and each side's range.
    int* inverse = nullptr;
    int* forward = nullptr;
    int fromFull = 0, toFull = 0, brightness = 0, contrast = 0, saturation = 0;
    // Read for brightness, contrast and saturation, which go back unchanged below; the matrices
    // and ranges are replaced.
    sws_getColorspaceDetails(scale.get(), &inverse, &fromFull, &forward, &toFull, &brightness, &contrast, &saturation);
    sws_setColorspaceDetails(scale.get(), sws_getCoefficients(from.matrix), IsFullRange(from) ? 1 : 0,
                             sws_getCoefficients(to.matrix), IsFullRange(to) ? 1 : 0, brightness, contrast, saturation);
    return scale;
}

// Strides and rowBytes are in bytes, and row padding is not copied: a row 100 pixels wide has 300
// bytes, but takes at least 320 where strides are multiples of 64. The offset is computed as
// ptrdiff_t, since row times stride can exceed an int in a large picture.
void CopyRows(const uint8_t* from, int fromStride, uint8_t* to, int toStride, size_t rowBytes, int32_t rows) {
    for (int32_t y = 0; y < rows; ++y) {
        std::memcpy(to + static_cast<ptrdiff_t>(y) * toStride, from + static_cast<ptrdiff_t>(y) * fromStride, rowBytes);
    }
}

// A colour tag as it is held, or `unknown` where it holds a number that
// libavutil has no name for; read as a number, as such a value is none of
// the enum's.
template <typename Tag>
Tag KnownTag(const Tag& held, int count, const char* (*name)(Tag), Tag unknown) {
    static_assert(sizeof(Tag) == sizeof(int));
    int number = 0;
    std::memcpy(&number, &held, sizeof number);
    if (number < 0 || number >= count) return unknown;
    const auto tag = static_cast<Tag>(number);
    // A number below `count` can still fall in a gap of the enum, where the name is null.
    return name(tag) != nullptr ? tag : unknown;
}

AVColorSpace KnownMatrix(const AVColorSpace& held) {
    return KnownTag(held, AVCOL_SPC_NB, av_color_space_name, AVCOL_SPC_UNSPECIFIED);
}
AVColorRange KnownRange(const AVColorRange& held) {
    return KnownTag(held, AVCOL_RANGE_NB, av_color_range_name, AVCOL_RANGE_UNSPECIFIED);
}

}  // namespace

// Defined here, so that the header can do with a forward declaration of SwsContext.
void ScaleCloser::operator()(SwsContext* scale) const { sws_freeContext(scale); }

// Cleans the tags on every frame, as a frame may carry other tags than its stream's parameters.
PixelKind KindOf(const AVFrame& frame) {
    return {frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), KnownMatrix(frame.colorspace),
            KnownRange(frame.color_range)};
}

void KeepKnownColourTags(AVCodecParameters& stream) {
    stream.color_primaries = KnownTag(stream.color_primaries, AVCOL_PRI_NB, av_color_primaries_name, AVCOL_PRI_UNSPECIFIED);
    stream.color_trc = KnownTag(stream.color_trc, AVCOL_TRC_NB, av_color_transfer_name, AVCOL_TRC_UNSPECIFIED);
    stream.color_space = KnownMatrix(stream.color_space);
    stream.color_range = KnownRange(stream.color_range);
    stream.chroma_location = KnownTag(stream.chroma_location, AVCHROMA_LOC_NB, av_chroma_location_name,
                                      AVCHROMA_LOC_UNSPECIFIED);
}

// Size and format must be set before av_frame_get_buffer, which works out planes and strides from
// them. Any failure there is reported as lack of memory.
Frame NewFrame(int32_t width, int32_t height, AVPixelFormat format) {
    Frame frame(av_frame_alloc());
    if (!frame) throw std::bad_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = format;
    // Aligned to 64 bytes: the conversions read whole vectors.
    if (av_frame_get_buffer(frame.get(), 64) < 0) throw std::bad_alloc();
    return frame;
}

AVColorSpace UntaggedMatrix(int32_t width, int32_t height) {
    // 1280x720 gives BT.709; 720x576 and even 1024x576 give SMPTE 170M, whose matrix is that of
    // BT.601.
    return width > 1024 || height > 576 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

void ToRgb::Convert(const AVFrame& frame, std::vector<uint8_t>& rgb) {
    PixelKind kind = KindOf(frame);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(kind.format);
    const bool rgbFormat = descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    // Filled in before the comparison, so that kind_ holds the matrix really used and untagged
    // frames don't force a rebuild each time.
    if (kind.matrix == AVCOL_SPC_UNSPECIFIED && !rgbFormat) kind.matrix = untagged_;
    // Should Converter throw, scale_ and kind_ both keep their old values, so they still match
    // each other.
    if (kind != kind_ || !scale_) {
        scale_ = Converter(kind, {width_, height_, AV_PIX_FMT_RGB24, AVCOL_SPC_RGB, AVCOL_RANGE_JPEG}, kDecodingFlags, threads_);
        kind_ = kind;
    }
    // Depends on the output size alone, so it outlives rebuilds of the context.
    if (!aligned_) aligned_ = NewFrame(width_, height_, AV_PIX_FMT_RGB24);
    if (sws_scale(scale_.get(), frame.data, frame.linesize, 0, frame.height, aligned_->data, aligned_->linesize) < 0) {
        throw std::bad_alloc();
    }
    // 1920x1080 takes 6,220,800 bytes; later calls with the same vector find it at this size
    // already.
    rgb.resize(RgbBytes(width_, height_));
    CopyRows(aligned_->data[0], aligned_->linesize[0], rgb.data(), 3 * width_, 3 * static_cast<size_t>(width_), height_);
}

// Building the context here makes an unsupported target format fail before any frame is converted.
// Source and target have the same size, so only subsampled chroma is resized.
FromRgb::FromRgb(const PixelKind& to, unsigned threads)
    : to_(to),
      scale_(Converter({to.width, to.height, AV_PIX_FMT_RGB24, AVCOL_SPC_RGB, AVCOL_RANGE_JPEG}, to, kEncodingFlags, threads)),
      aligned_(NewFrame(to.width, to.height, AV_PIX_FMT_RGB24)) {}

// `rgb` must hold at least 3 x width x height bytes, as its size is not checked.
Frame FromRgb::Convert(const std::vector<uint8_t>& rgb) {
    CopyRows(rgb.data(), 3 * to_.width, aligned_->data[0], aligned_->linesize[0], 3 * static_cast<size_t>(to_.width),
             to_.height);
    // A new frame per call: the caller owns it, and later calls leave its pixels alone, even if an
    // encoder still holds it.
    Frame converted = NewFrame(to_.width, to_.height, to_.format);
    if (sws_scale(scale_.get(), aligned_->data, aligned_->linesize, 0, to_.height, converted->data, converted->linesize) < 0) {
        throw std::bad_alloc();
    }
    // sws_scale is given only plane pointers and strides, so the tags have to be set on the frame
    // here.
    converted->colorspace = to_.matrix;
    converted->color_range = to_.range;
    return converted;
}

}  // namespace nitrate::tool
