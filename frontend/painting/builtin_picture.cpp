#include "frontend/painting/builtin_picture.h"

#include <algorithm>
#include <cmath>

namespace nitrate::frontend {

namespace {

struct Colour {
    double r, g, b;
};

Colour Mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Sky, sun, two ridges of hills, a road to the horizon and a tree, with
// enough detail and flat areas to show weave, grain and flicker.
Colour Scene(double x, double y) {
    constexpr double kHorizon = 300;
    const double farRidge = 230 + 25 * std::sin(x / 70.0) + 12 * std::sin(x / 23.0 + 1.3);
    const double nearRidge = 280 + 18 * std::sin(x / 45.0 + 2.0) + 8 * std::cos(x / 17.0);
    const double sun = std::hypot(x - 470, y - 140);
    if (y < farRidge) {
        Colour sky = Mix({250, 222, 170}, {120, 150, 190}, std::clamp(1 - y / 260.0, 0.0, 1.0));
        if (sun < 42) return {255, 246, 214};
        if (sun < 70) sky = Mix(sky, {255, 236, 190}, (70 - sun) / 28.0);
        // A few thin clouds.
        const double cloud = std::sin(x / 37.0 + y / 9.0) * std::sin(y / 5.0);
        if (y < 120 && cloud > 0.93) sky = Mix(sky, {245, 245, 240}, 0.6);
        return sky;
    }
    if (y < nearRidge) return Mix({96, 110, 120}, {120, 128, 120}, (y - farRidge) / 60.0);
    if (y < kHorizon) return {78, 96, 70};
    // The road narrows towards the horizon; the field has furrows.
    const double depth = (y - kHorizon) / (480 - kHorizon);
    const double roadHalf = 6 + 140 * depth;
    if (std::fabs(x - 320) < roadHalf) {
        const bool stripe = std::fabs(x - 320) < 1 + 3 * depth &&
                            std::fmod(std::log(depth + 0.02) * 12 + 100, 2.0) < 1.0;
        return stripe ? Colour{232, 226, 200} : Mix({120, 116, 108}, {84, 80, 76}, depth);
    }
    const double furrow = 0.5 + 0.5 * std::sin((x - 320) / (4 + 30 * depth) * 3.0 / (0.3 + depth));
    Colour field = Mix({112, 124, 72}, {70, 88, 44}, depth);
    field = Mix(field, {60, 70, 36}, furrow * 0.35);
    // A tree left of the road.
    const double trunk = std::fabs(x - 150);
    if (trunk < 5 && y > 300 && y < 380) return {60, 44, 30};
    if (std::hypot((x - 150) / 1.2, y - 290) < 48) return Mix({46, 70, 40}, {70, 96, 52}, std::sin(x * 0.7) * std::sin(y * 0.9) * 0.5 + 0.5);
    return field;
}

RgbImage DrawPicture() {
    RgbImage picture;
    picture.width = 640;
    picture.height = 480;
    picture.rgb.resize(640 * 480 * 3);
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            // Old film is rarely neutral: a warm tone over everything.
            const Colour c = Scene(x, y);
            const double grey = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
            const Colour toned = Mix(c, {grey * 1.08, grey * 0.98, grey * 0.82}, 0.55);
            uint8_t* pixel = &picture.rgb[(static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 3];
            pixel[0] = static_cast<uint8_t>(std::clamp(toned.r, 0.0, 255.0));
            pixel[1] = static_cast<uint8_t>(std::clamp(toned.g, 0.0, 255.0));
            pixel[2] = static_cast<uint8_t>(std::clamp(toned.b, 0.0, 255.0));
        }
    }
    return picture;
}

}  // namespace

RgbImage BuiltInPicture() {
    // Drawn once: a page that goes back to it gets it at once.
    static const RgbImage picture = DrawPicture();
    return picture;
}

}  // namespace nitrate::frontend
