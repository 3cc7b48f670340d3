#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/settings/checked.h"
#include "frontend/settings/tone_curve.h"

namespace nitrate::frontend {

// The tones known by name, in the order hosts list them.
inline constexpr const char* kNoTone = "none";
inline constexpr const char* kSepiaTone = "sepia";
inline constexpr const char* kMonoTone = "mono";
inline constexpr const char* kNamedTones[] = {kNoTone, kSepiaTone, kMonoTone};
// The tone of the user's colour where a host keeps that colour apart (the
// filter's and the page's tone colour).
inline constexpr const char* kToneFromColour = "colour";

// The colour of old stock: each pixel's brightness mapped through a curve
// that keeps black and white and takes mid-grey to the tone's colour (as
// near as the curve reaches: channels from 64 to 191).
struct Tone {
    bool on = false;
    // Per channel, how far the curve bends: 2 * colour - 255, within -127
    // to 127, so that every channel stays within 0 to 255 and grows with
    // the brightness.
    ToneCurve curve = MakeToneCurve(0, 0, 0);
    std::string name = kNoTone;
};

// The colour sepia takes mid-grey to, as RRGGBB.
inline constexpr const char* kSepiaColour = "A3865F";

// What a tone may be, as help and messages say it: "none, sepia, mono or
// RRGGBB".
std::string ToneChoices();

// A named tone or a colour as RRGGBB (or #RRGGBB).
Checked<Tone> ParseTone(std::string_view text);

// The tone that takes mid-grey to this colour, 0xRRGGBB, named by it as
// RRGGBB.
Tone ToneOfColour(uint32_t colour);

}  // namespace nitrate::frontend
