/*
 * Turns a tone's name or colour into a Tone with its curve ready to use. ParseTone and
 * ToneOfColour both end in ThroughColour, which derives one bend per channel and has MakeToneCurve
 * fill the tables.
 */
#include "frontend/settings/tone.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace nitrate::frontend {

namespace {

Tone ThroughColour(std::string_view name, uint32_t colour) {
    Tone tone;
    tone.on = true;
    tone.name = name;
    int16_t bends[3];
    for (int c = 0; c < 3; ++c) {
        const int32_t channel = static_cast<int32_t>((colour >> (16 - 8 * c)) & 0xFFu);
        // Sepia's A3865F is 163, 134, 95 and gives bends 71, 13, -65; pure black or white would
        // give -255 or 255 and is clamped.
        bends[c] = static_cast<int16_t>(std::clamp(2 * channel - 255, -127, 127));
    }
    tone.curve = MakeToneCurve(bends[0], bends[1], bends[2]);
    return tone;
}

}  // namespace

std::string ToneChoices() {
    std::string names;
    for (const char* name : kNamedTones) names += std::string(name) + ", ";
    names.resize(names.size() - 2);
    return names + " or RRGGBB";
}

Checked<Tone> ParseTone(std::string_view text) {
    if (text == kNoTone) return Tone{};
    if (text == kSepiaTone) return ThroughColour(text, static_cast<uint32_t>(std::strtoul(kSepiaColour, nullptr, 16)));
    if (text == kMonoTone) {
        Tone mono = ThroughColour(text, 0);
        // Colour 0 would bend every channel by -127; zero bends leave each channel equal to the
        // brightness.
        mono.curve = MakeToneCurve(0, 0, 0);
        return mono;
    }
    std::string_view hex = text;
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    uint32_t colour = 0;
    const auto [end, failure] = std::from_chars(hex.data(), hex.data() + hex.size(), colour, 16);
    // All six characters must be read: "12345G" stops at the G, and "FFF" is too short.
    if (hex.size() != 6 || failure != std::errc{} || end != hex.data() + hex.size()) {
        return Checked<Tone>::Refused("\"" + std::string(text) + "\" is not a tone: " + ToneChoices());
    }
    return ThroughColour(text, colour);
}

Tone ToneOfColour(uint32_t colour) {
    // Six digits and the terminator fit because the mask drops higher bits.
    char name[8];
    std::snprintf(name, sizeof name, "%06X", static_cast<unsigned>(colour & 0xFFFFFFu));
    return ThroughColour(name, colour & 0xFFFFFFu);
}

}  // namespace nitrate::frontend
