// WebP pictures through libwebp: still ones whole, animated ones by their
// first frame.
#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

#include "tools/picture_io.h"
#include "tools/tool_error.h"

namespace nitrate::tool {

namespace {

// RGBA onto black, as every reader of the tool composites alpha.
RgbImage OnBlack(const uint8_t* rgba, int32_t width, int32_t height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    image.rgb.resize(3 * pixels);
    for (size_t p = 0; p < pixels; ++p) {
        for (int c = 0; c < 3; ++c) {
            // Adding 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 =
            // 100, and at alpha 255 stays 200.
            image.rgb[3 * p + c] = static_cast<uint8_t>((rgba[4 * p + c] * rgba[4 * p + 3] + 127) / 255);
        }
    }
    return image;
}

}  // namespace

// The header is read first, so that the caller's check sees the claimed size before memory for the
// pixels is taken. An empty check is skipped.
RgbImage WebpRgbOf(const std::string& bytes, const std::string& path, const SizeCheck& check) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) {
        throw ToolError(path + ": broken WebP picture (no readable header)");
    }
    if (check) check(features.width, features.height);
    if (features.has_animation) {
        const WebPData whole{data, bytes.size()};
        WebPAnimDecoderOptions options;
        WebPAnimDecoderOptionsInit(&options);
        // Colours not yet multiplied by alpha, as OnBlack expects; a premultiplied mode would
        // darken them twice.
        options.color_mode = MODE_RGBA;
        const std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(
            WebPAnimDecoderNew(&whole, &options), WebPAnimDecoderDelete);
        uint8_t* frame = nullptr;
        int timestamp = 0;
        if (!decoder || !WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) {
            throw ToolError(path + ": broken WebP animation (its first frame cannot be decoded)");
        }
        // The frame's memory belongs to the decoder, so OnBlack copies it out before the decoder
        // is destroyed on return. For an animation the header's size is that of the whole canvas,
        // which is also the size of this frame.
        return OnBlack(frame, features.width, features.height);
    }
    int width = 0, height = 0;
    // The library allocates these pixels, so they go back through WebPFree, also when OnBlack
    // throws.
    const std::unique_ptr<uint8_t, void (*)(void*)> rgba(WebPDecodeRGBA(data, bytes.size(), &width, &height), WebPFree);
    if (!rgba) throw ToolError(path + ": broken WebP picture (its pixels cannot be decoded)");
    return OnBlack(rgba.get(), width, height);
}

}  // namespace nitrate::tool
