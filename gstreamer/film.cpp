#include "gstreamer/film.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "frontend/settings/checks.h"

namespace nitrate::gstreamer {

namespace {

// Red and blue change places in every pixel of the rows.
void SwapRedAndBlue(uint8_t* pixels, size_t count, int bytes) {
    for (size_t p = 0; p < count; ++p) std::swap(pixels[p * bytes], pixels[p * bytes + 2]);
}

}  // namespace

Film::Film(int32_t width, int32_t height, PixelLayout layout) : width_(width), height_(height), layout_(layout) {
    supported_ = !frontend::PictureSizeProblem(width, height);
}

void Film::Start(const frontend::EffectSettings& settings) {
    host_ = std::make_unique<frontend::EffectHost>(width_, height_, settings);
    timeline_ = std::make_unique<frontend::FilmTimeline>(*host_, width_, height_, settings);
}

void Film::Paint(std::optional<int64_t> frame, const frontend::EffectSettings& settings, bool changed,
                 uint8_t* pixels, size_t stride) {
    if (!supported_) return;
    if (!timeline_) {
        Start(settings);
    } else if (changed) {
        timeline_->Change(settings);
    }
    const int64_t n = frame ? *frame : shown_ ? *shown_ + 1 : 0;
    const size_t row = static_cast<size_t>(width_) * static_cast<size_t>(layout_.bytes);
    const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    uint8_t* picture = pixels;
    if (stride != row) {
        packed_.resize(row * static_cast<size_t>(height_));
        for (int32_t y = 0; y < height_; ++y) std::memcpy(&packed_[y * row], pixels + y * stride, row);
        picture = packed_.data();
    }
    if (layout_.blueFirst) SwapRedAndBlue(picture, count, layout_.bytes);
    if (layout_.bytes == 4) {
        timeline_->DrawRgba(n, picture, picture);
    } else {
        timeline_->Draw(n, picture);
    }
    if (layout_.blueFirst) SwapRedAndBlue(picture, count, layout_.bytes);
    if (picture != pixels) {
        for (int32_t y = 0; y < height_; ++y) std::memcpy(pixels + y * stride, &packed_[y * row], row);
    }
    shown_ = n;
}

}  // namespace nitrate::gstreamer
