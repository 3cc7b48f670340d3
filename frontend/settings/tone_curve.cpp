/*
 * Fills each channel's 256-entry table from ToneLevel and keeps the bend beside it; bend 71 takes
 * brightness 128 to 163.
 */
#include "frontend/settings/tone_curve.h"

namespace nitrate::frontend {

ToneCurve MakeToneCurve(int16_t red, int16_t green, int16_t blue) {
    ToneCurve curve;
    const int16_t bends[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        curve.bend[c] = bends[c];
        for (int32_t y = 0; y < 256; ++y) curve.level[c][y] = static_cast<uint8_t>(ToneLevel(y, bends[c]));
    }
    return curve;
}

}  // namespace nitrate::frontend
