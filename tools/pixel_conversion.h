#pragma once

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <memory>
#include <vector>

struct SwsContext;

namespace nitrate::tool {

// What a frame's numbers stand for: its size, pixel layout, and the matrix
// and range that turn them into colours.
struct PixelKind {
    int32_t width = 0;
    int32_t height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    bool operator==(const PixelKind&) const = default;
};

PixelKind KindOf(const AVFrame& frame);

// A broken stream may hold numbers in its colour tags that name no colours
// (nor any value of their types): those become unspecified.
void KeepKnownColourTags(AVCodecParameters& stream);

struct ScaleCloser {
    void operator()(SwsContext* scale) const;
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameCloser>;

// The matrix of an untagged frame of this size, as players read one:
// BT.709 for HD (wider than 1024 or taller than 576 lines), else BT.601.
AVColorSpace UntaggedMatrix(int32_t width, int32_t height);

// An empty frame of this size and pixel format, rows aligned and padded as
// the conversions read them. Throws std::bad_alloc when memory runs out.
Frame NewFrame(int32_t width, int32_t height, AVPixelFormat format);

// Decoded frames of any kind, each into packed RGB of one size: a frame of
// another size is scaled to it, and the conversion is rebuilt whenever the
// kind changes, as a stream may change midway.
class ToRgb {
public:
    // `untagged`: the matrix of frames that do not name theirs.
    ToRgb(int32_t width, int32_t height, unsigned threads, AVColorSpace untagged = AVCOL_SPC_UNSPECIFIED)
        : width_(width), height_(height), threads_(threads), untagged_(untagged) {}
    // `rgb` holds width x height packed RGB afterwards.
    void Convert(const AVFrame& frame, std::vector<uint8_t>& rgb);

private:
    int32_t width_, height_;
    unsigned threads_;
    AVColorSpace untagged_;
    PixelKind kind_;
    std::unique_ptr<SwsContext, ScaleCloser> scale_;
    Frame aligned_;
};

// Packed RGB into frames an encoder takes, in its matrix and range.
class FromRgb {
public:
    // `to` gives the size, the pixel format and the colours of the frames made.
    FromRgb(const PixelKind& to, unsigned threads);
    Frame Convert(const std::vector<uint8_t>& rgb);

private:
    PixelKind to_;
    std::unique_ptr<SwsContext, ScaleCloser> scale_;
    Frame aligned_;
};

}  // namespace nitrate::tool
