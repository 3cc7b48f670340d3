#pragma once

#include <memory>
#include <string>

#include "tools/image.h"

namespace nitrate::tool {

// An animated WebP built frame by frame with libwebp's animation encoder.
class WebpAnimation {
public:
    WebpAnimation(int32_t width, int32_t height, int32_t frameMilliseconds);
    ~WebpAnimation();
    WebpAnimation(const WebpAnimation&) = delete;
    WebpAnimation& operator=(const WebpAnimation&) = delete;

    void Add(const RgbImage& frame);
    void Write(const std::string& path);

private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder_;
    int32_t frameMilliseconds_;
    int32_t timestamp_ = 0;
};

}  // namespace nitrate::tool
