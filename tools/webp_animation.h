#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/painting/picture.h"

namespace nitrate::tool {

// An animated WebP whose frames are encoded one by one, on their own, in any
// order and from any thread, then assembled. Frames larger than WebP allows
// (16383 pixels on a side), or too many pixels over all frames for a
// reasonable file, are stored scaled down by a whole factor.
class WebpAnimation {
public:
    static constexpr int32_t kLargestSide = 16383;
    static constexpr uint64_t kMostPixels = uint64_t{256} << 20;  // over all frames

    WebpAnimation(int32_t width, int32_t height, size_t frames, int32_t frameMilliseconds);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t shrink() const { return shrink_; }  // 1: full size

    // Thread-safe for different indices.
    void Encode(size_t index, const frontend::RgbImage& frame);
    void Write(const std::string& path) const;

    // About the bytes held while frames are encoded: per encoding at once,
    // and the encoded frames kept until the end.
    static uint64_t WorkingBytes(int32_t width, int32_t height);
    uint64_t StoredBytes() const;

private:
    int32_t sourceWidth_, sourceHeight_;
    int32_t shrink_, width_, height_;
    int32_t frameMilliseconds_;
    std::vector<std::vector<uint8_t>> encoded_;
};

}  // namespace nitrate::tool
