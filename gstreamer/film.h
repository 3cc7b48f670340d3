#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "frontend/host/effect_host.h"
#include "frontend/settings/effect_settings.h"
#include "frontend/time/film_timeline.h"

namespace nitrate::gstreamer {

// How a format's pixels lie: three or four bytes, red first or blue first.
struct PixelLayout {
    int bytes = 4;
    bool blueFirst = false;
};

// The film of one stream: the effect on frames of one size and layout,
// addressed by film frame, so that a frame is the same however it is
// reached. Made at the first frame with the settings then in force.
class Film {
public:
    Film(int32_t width, int32_t height, PixelLayout layout);

    // Whether the effect takes this size; a frame it does not take is left
    // as it is.
    bool Supported() const { return supported_; }
    // Paints film frame `frame` (none: the one after the last painted) over
    // the picture at `pixels`, rows `stride` bytes apart, its fourth bytes
    // kept; `changed` says the settings differ from the last frame's.
    void Paint(std::optional<int64_t> frame, const frontend::EffectSettings& settings, bool changed,
               uint8_t* pixels, size_t stride);

private:
    void Start(const frontend::EffectSettings& settings);

    int32_t width_, height_;
    PixelLayout layout_;
    bool supported_ = false;
    std::unique_ptr<frontend::EffectHost> host_;
    std::unique_ptr<frontend::FilmTimeline> timeline_;
    std::optional<int64_t> shown_;
    std::vector<uint8_t> packed_;  // the picture with rows side by side, where they are not
};

}  // namespace nitrate::gstreamer
