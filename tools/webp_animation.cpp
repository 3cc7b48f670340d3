/*
 * Turns RGB frames into lossy WebP bitstreams held in memory and joins them into one endlessly
 * looping file. The constructor settles a single scale for the whole animation and makes one empty
 * slot per frame. Encode scales a frame if needed and fills its slot, and Write hands the slots to
 * the muxer in index order. Every slot must therefore be filled, and all encoding finished, before
 * Write is called.
 */
#include "tools/webp_animation.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>

#include "tools/png_io.h"
#include "tools/resize.h"
#include "tools/tool_error.h"

namespace nitrate::tool {

namespace {

// Starts from the least factor that fits the longest side, then raises it until the pixels of all
// frames fit too. Sides round up, so none becomes 0. For 10 frames of 20000x10000 the side asks
// for 2, but 10000x5000 is 500 million pixels over all frames; 3 gives 6667x3334, about 222
// million, and is taken.
int32_t Shrink(int32_t width, int32_t height, size_t frames) {
    const int32_t longest = std::max(width, height);
    int32_t shrink = (longest + WebpAnimation::kLargestSide - 1) / WebpAnimation::kLargestSide;
    auto pixels = [&](int32_t by) {
        return static_cast<uint64_t>((width + by - 1) / by) * static_cast<uint64_t>((height + by - 1) / by) * frames;
    };
    while (shrink < longest && pixels(shrink) > WebpAnimation::kMostPixels) ++shrink;
    return shrink;
}

// Lossy at a high quality, with the encoder's noise shaping and in-loop
// smoothing off: both are made to hide exactly the fine noise that the
// grain is.
WebPConfig GrainKeepingConfig() {
    WebPConfig config;
    if (!WebPConfigInit(&config)) throw ToolError("the WebP library does not match its headers");
    config.quality = 95;
    config.method = 2;
    config.sns_strength = 0;
    config.filter_strength = 0;
    config.segments = 1;
    return config;
}

}  // namespace

// Members are initialised in the order the class declares them, so shrink_ must stay declared
// before width_ and height_, which divide by it.
WebpAnimation::WebpAnimation(int32_t width, int32_t height, size_t frames, int32_t frameMilliseconds)
    : sourceWidth_(width), sourceHeight_(height), shrink_(Shrink(width, height, frames)),
      width_((width + shrink_ - 1) / shrink_), height_((height + shrink_ - 1) / shrink_),
      frameMilliseconds_(frameMilliseconds), encoded_(frames) {}

uint64_t WebpAnimation::WorkingBytes(int32_t width, int32_t height) {
    // The encoder's YUV copy, its analysis and its output, with room to spare.
    return 8 * static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
}

uint64_t WebpAnimation::StoredBytes() const {
    // Lossy frames at this quality take well under a byte a pixel.
    return static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_) * encoded_.size();
}

void WebpAnimation::Encode(size_t index, const frontend::RgbImage& frame) {
    frontend::RgbImage scaled;
    const frontend::RgbImage* source = &frame;
    if (shrink_ > 1) {
        scaled = Resize(frame.rgb.data(), sourceWidth_, sourceHeight_, 3 * static_cast<size_t>(sourceWidth_),
                        width_, height_);
        source = &scaled;
    }
    const WebPConfig config = GrainKeepingConfig();
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) throw ToolError("the WebP library does not match its headers");
    picture.width = source->width;
    picture.height = source->height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool encoded = WebPPictureImportRGB(&picture, source->rgb.data(), 3 * source->width) != 0 &&
                         WebPEncode(&config, &picture) != 0;
    const WebPEncodingError error = picture.error_code;
    WebPPictureFree(&picture);
    if (!encoded) {
        WebPMemoryWriterClear(&writer);
        throw ToolError("cannot encode a frame of the WebP animation (error " + std::to_string(error) + ")");
    }
    // Each call writes only its own slot, and the outer vector keeps its size after construction;
    // this is what lets threads encode different indices at once. The index is not checked against
    // the frame count.
    encoded_[index].assign(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
}

void WebpAnimation::Write(const std::string& path) const {
    WebPMux* mux = WebPMuxNew();
    if (mux == nullptr) throw ToolError(path + ": cannot start the WebP animation");
    WebPMuxAnimParams params;
    params.bgcolor = 0xFF000000u;
    params.loop_count = 0;  // for ever
    bool built = WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK;
    for (const std::vector<uint8_t>& frame : encoded_) {
        WebPMuxFrameInfo info{};
        info.bitstream.bytes = frame.data();
        info.bitstream.size = frame.size();
        info.duration = frameMilliseconds_;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_NO_BLEND;
        // The 0 makes the mux refer to the frame's bytes without copying them, so encoded_ must
        // stay unchanged until the assembly below is done. After one failure the remaining frames
        // are skipped.
        built = built && WebPMuxPushFrame(mux, &info, 0) == WEBP_MUX_OK;
    }
    WebPData assembled;
    // Set to empty first, so that clearing it is valid even when an earlier failure skips the
    // assembly.
    WebPDataInit(&assembled);
    built = built && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    WebPMuxDelete(mux);
    if (!built) {
        WebPDataClear(&assembled);
        throw ToolError(path + ": cannot assemble the WebP animation");
    }
    try {
        WriteFileAtomically(path, assembled.bytes, assembled.size);
    } catch (...) {
        WebPDataClear(&assembled);
        throw;
    }
    WebPDataClear(&assembled);
}

}  // namespace nitrate::tool
