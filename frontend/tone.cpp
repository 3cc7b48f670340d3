/*
 * Turns a tone's name or hex colour into one bend per channel, then recolours pixels by their
 * brightness through those bends. ParseTone refuses text it cannot read in full, and ApplyTone
 * leaves the pixels as they are when the tone is off.
 */
#include "frontend/tone.h"

#include "frontend/pixel_loops.h"

#include <algorithm>
#include <charconv>

namespace nitrate::frontend {

namespace {

Tone ThroughColour(std::string_view name, uint32_t colour) {
    Tone tone;
    tone.on = true;
    tone.name = name;
    for (int c = 0; c < 3; ++c) {
        const int32_t channel = static_cast<int32_t>((colour >> (16 - 8 * c)) & 0xFFu);
        // Channel 163 gives 71, and at brightness 128 that bend adds 71 * 16256 >> 15 = 35, which
        // is 163 again. The clamp acts on channels below 64 and above 191; with bends up to 255 a
        // result could leave 0 to 255 and wrap in its byte.
        tone.bend[c] = std::clamp(2 * channel - 255, -127, 127);
    }
    return tone;
}

}  // namespace

Checked<Tone> ParseTone(std::string_view text) {
    if (text == "none") return Tone{};
    if (text == "sepia") return ThroughColour(text, 0xA3865Fu);
    if (text == "mono") {
        // Colour 0 bends each channel by -127, towards black, so the bends are cleared to leave
        // plain brightness.
        Tone mono = ThroughColour(text, 0);
        for (int32_t& bend : mono.bend) bend = 0;
        return mono;
    }
    std::string_view hex = text;
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    uint32_t colour = 0;
    const auto [end, failure] = std::from_chars(hex.data(), hex.data() + hex.size(), colour, 16);
    if (hex.size() != 6 || failure != std::errc{} || end != hex.data() + hex.size()) {
        return Checked<Tone>::Refused("\"" + std::string(text) + "\" is not a tone: none, sepia, mono or a colour as RRGGBB");
    }
    return ThroughColour(text, colour);
}

namespace {

NITRATE_PIXEL_LOOP
void TonePixels(int32_t bendRed, int32_t bendGreen, int32_t bendBlue, uint8_t* rgb, size_t pixels) {
    // Plain integer arithmetic on each pixel, which the compiler turns into
    // vector code: brightness, then per channel
    // Y + bend * Y * (255 - Y) / 32768, which is Y at 0 and 255 and the
    // tone's colour at mid-grey.
    for (size_t p = 0; p < pixels; ++p) {
        uint8_t* pixel = rgb + 3 * p;
        // The weights add up to 256, so white stays 255.
        const int32_t y = (77 * pixel[0] + 150 * pixel[1] + 29 * pixel[2] + 128) >> 8;
        const int32_t arch = y * (255 - y);
        pixel[0] = static_cast<uint8_t>(y + ((bendRed * arch) >> 15));
        pixel[1] = static_cast<uint8_t>(y + ((bendGreen * arch) >> 15));
        pixel[2] = static_cast<uint8_t>(y + ((bendBlue * arch) >> 15));
    }
}

}  // namespace

void ApplyTone(const Tone& tone, uint8_t* rgb, size_t pixels) {
    if (tone.on) TonePixels(tone.bend[0], tone.bend[1], tone.bend[2], rgb, pixels);
}

}  // namespace nitrate::frontend
