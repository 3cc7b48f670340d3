#pragma once

#include <cstdint>

namespace nitrate::frontend {

// A tone's curve: how far it bends each channel, 2 * colour - 255 within
// -127 to 127 (see Tone), and the channels it gives for each brightness,
// from those bends, for painters that look them up.
struct ToneCurve {
    int16_t bend[3] = {0, 0, 0};
    uint8_t level[3][256] = {};
};
ToneCurve MakeToneCurve(int16_t red, int16_t green, int16_t blue);

// A channel of brightness y under a bend: y + ((bend * ((y * (255 - y)) >>
// 7)) >> 8), which keeps black and white and takes mid-grey to the tone's
// colour.
inline int32_t ToneLevel(int32_t y, int32_t bend) {
    const int32_t arch = (y * (255 - y)) >> 7;  // 0 at black and white, 127 at mid-grey
    return y + ((bend * arch) >> 8);
}

}  // namespace nitrate::frontend
