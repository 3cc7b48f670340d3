/*
 * Keeps the fixed table of looks, finds one by its exact name, and checks the text of set
 * commands. SetCommandProblem walks the text once and returns nothing if it is well formed, else a
 * message to show. It checks form and 32-bit range, not whether the numbers suit the effect.
 */
#include "frontend/looks.h"

#include <cstdint>

namespace nitrate::frontend {

const std::vector<Look>& Looks() {
    static const std::vector<Look> looks = {
        {"fresh", "s,1,1,0,25,25,0", "none", 0.15, "barely worn: a slight shake, fine grain, a rare scratch"},
        {"worn", "s,2,2,1,50,80,0", "9C8E7C", 0.25, "a print that has run a few times, slightly faded"},
        {"classic", kDefaultSetCommand, "sepia", 0.35, "the default: weave, grain, flicker, a scratch, some dust"},
        {"old", "s,4,5,2,250,300,0", "sepia", 0.5, "an old reel: heavy weave, several scratches, much dust"},
        {"ancient", "s,6,9,4,500,600,0", "mono", 0.6, "very old film, shaking, flickering and full of scratches"},
    };
    return looks;
}

std::optional<Look> FindLook(std::string_view name) {
    for (const Look& look : Looks()) {
        if (name == look.name) return look;
    }
    return std::nullopt;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> SetCommandProblem(std::string_view text) {
    const std::string quoted = "\"" + std::string(text) + "\"";
    const std::string shape = quoted + " is not a set command: expected \"s\" and six whole numbers, "
                              "such as \"" + kDefaultSetCommand + "\"";
    if (text.size() < 2 || text[0] != 's' || IsDigit(text[1])) return shape;
    size_t at = 2;
    for (int field = 1; field <= 6; ++field) {
        if (field > 1) {
            // Any single non-digit separates, even a minus: "3-2" reads as 3 and 2, "3--2" as 3
            // and -2.
            if (at >= text.size() || IsDigit(text[at])) return shape;
            ++at;  // the separator
        }
        const bool negative = at < text.size() && text[at] == '-';
        if (negative) ++at;
        const size_t digits = at;
        int64_t value = 0;
        for (; at < text.size() && IsDigit(text[at]); ++at) {
            value = value * 10 + (text[at] - '0');
            // Stopping just past 2147483648 keeps a long run of digits from overflowing the 64-bit
            // value. The break leaves `at` on a digit, which the check after the loop relies on.
            if (value > int64_t{INT32_MAX} + 1) break;
        }
        if (at == digits) return shape;
        if (at < text.size() && IsDigit(text[at])) value = INT64_MAX;  // stopped early: far too long
        // The negative side reaches one further: -2147483648 passes, 2147483648 does not.
        if (value > (negative ? int64_t{INT32_MAX} + 1 : int64_t{INT32_MAX})) {
            return "value " + std::to_string(field) + " of " + quoted + " is out of range";
        }
    }
    // Anything after the sixth number is refused, even a space.
    if (at != text.size()) return shape;
    return std::nullopt;
}

}  // namespace nitrate::frontend
