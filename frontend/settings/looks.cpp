/*
 * Holds the table of looks and finds rows in it by exact name; ParseLook adds to FindLook a
 * message that lists what the table has, so a new row shows up there by itself.
 */
#include "frontend/settings/looks.h"

#include "frontend/settings/tone.h"

namespace nitrate::frontend {

namespace {

// value() fails on a tone text that ParseTone refuses, so each text used in the table must be one
// it takes.
Tone Named(std::string_view tone) { return ParseTone(tone).value(); }

}  // namespace

const std::vector<Look>& Looks() {
    // Built on the first call and kept until the program ends, so references into it stay valid.
    static const std::vector<Look> looks = {
        {"fresh", {1, 1, 0, 25, 25, 0}, Named(kNoTone), 0.15, "barely worn: a slight shake, fine grain, a rare scratch"},
        {"worn", {2, 2, 1, 50, 80, 0}, Named("9C8E7C"), 0.25, "a print that has run a few times, slightly faded"},
        {kDefaultLook, kDefaultValues, Named(kSepiaTone), 0.35, "the default: weave, grain, flicker, a scratch, some dust"},
        {"old", {4, 5, 2, 250, 300, 0}, Named(kSepiaTone), 0.5, "an old reel: heavy weave, several scratches, much dust"},
        {"ancient", {6, 9, 4, 500, 600, 0}, Named(kMonoTone), 0.6,
         "very old film, shaking, flickering and full of scratches"},
    };
    return looks;
}

std::optional<Look> FindLook(std::string_view name) {
    for (const Look& look : Looks()) {
        if (name == look.name) return look;
    }
    return std::nullopt;
}

std::string LookNames() {
    std::string names;
    for (const Look& look : Looks()) names += (names.empty() ? "" : ", ") + std::string(look.name);
    return names;
}

Checked<Look> ParseLook(std::string_view name) {
    if (std::optional<Look> look = FindLook(name)) return *look;
    return Checked<Look>::Refused("no look named \"" + std::string(name) + "\" (looks: " + LookNames() + ")");
}

}  // namespace nitrate::frontend
