#include "tools/webp_animation.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include "tools/tool_error.h"

namespace nitrate::tool {

struct WebpAnimation::Encoder {
    WebPAnimEncoder* handle = nullptr;
    WebPConfig config;
    int32_t width = 0;
    int32_t height = 0;
    ~Encoder() { WebPAnimEncoderDelete(handle); }
};

WebpAnimation::WebpAnimation(int32_t width, int32_t height, int32_t frameMilliseconds)
    : encoder_(std::make_unique<Encoder>()), frameMilliseconds_(frameMilliseconds) {
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&encoder_->config)) {
        throw ToolError("the WebP library does not match its headers");
    }
    options.anim_params.loop_count = 0;  // loop for ever
    encoder_->config.quality = 80;
    encoder_->width = width;
    encoder_->height = height;
    encoder_->handle = WebPAnimEncoderNew(width, height, &options);
    if (encoder_->handle == nullptr) throw ToolError("cannot start the WebP animation");
}

WebpAnimation::~WebpAnimation() = default;

void WebpAnimation::Add(const RgbImage& frame) {
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) throw ToolError("the WebP library does not match its headers");
    picture.use_argb = 1;
    picture.width = frame.width;
    picture.height = frame.height;
    const bool imported = WebPPictureImportRGB(&picture, frame.rgb.data(), frame.width * 3) != 0;
    const bool added = imported && WebPAnimEncoderAdd(encoder_->handle, &picture, timestamp_, &encoder_->config) != 0;
    WebPPictureFree(&picture);
    if (!added) throw ToolError(std::string("cannot add a frame to the WebP animation: ") +
                                WebPAnimEncoderGetError(encoder_->handle));
    timestamp_ += frameMilliseconds_;
}

void WebpAnimation::Write(const std::string& path) {
    WebPData data;
    WebPDataInit(&data);
    const bool done = WebPAnimEncoderAdd(encoder_->handle, nullptr, timestamp_, nullptr) != 0 &&
                      WebPAnimEncoderAssemble(encoder_->handle, &data) != 0;
    if (!done) {
        WebPDataClear(&data);
        throw ToolError(path + ": cannot assemble the WebP animation");
    }
    try {
        WriteFileAtomically(path, data.bytes, data.size);
    } catch (...) {
        WebPDataClear(&data);
        throw;
    }
    WebPDataClear(&data);
}

}  // namespace nitrate::tool
