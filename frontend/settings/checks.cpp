/*
 * Turns the texts users type into checked numbers, and checks picture and sheet sizes. The Checked
 * parsers return either the value or a message that quotes the text and says what is expected.
 * They test the characters apart from the conversion, which alone would accept more or stop early
 * at a stray character. ParseSetCommand goes through SetCommandProblem before the plug-in's reader
 * sees the text, and PlainDecimal writes non-negative numbers in the form ParsePlainDecimal reads.
 */
#include "frontend/settings/checks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "effect/random_source.h"
#include "effect/screen.h"
#include "effect/specks.h"
#include "shell/plugin.h"
#include "shell/screen_rule.h"

namespace nitrate::frontend {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// "a vignette", "an edge": the article before a setting's name.
std::string WithArticle(std::string_view name) {
    const bool vowel = !name.empty() && std::string_view("aeiou").find(name.front()) != std::string_view::npos;
    return (vowel ? "an " : "a ") + std::string(name);
}

bool AllDigits(std::string_view text) {
    // all_of is true for an empty range, so emptiness is tested apart; otherwise an empty text
    // would pass as a number.
    return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

}  // namespace

std::optional<double> ParsePlainDecimal(std::string_view text) {
    // One point at most and at least one digit: .5 and 5. pass, while a lone point, -1 and 1e3 do
    // not.
    if (text.empty() || text.size() > kLongestPlainDecimal || std::count(text.begin(), text.end(), '.') > 1 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c) || c == '.'; }) ||
        std::none_of(text.begin(), text.end(), IsDigit)) {
        return std::nullopt;
    }
    return std::strtod(std::string(text).c_str(), nullptr);
}

std::string PlainDecimal(double value) {
    // The fewest digits that read back as this very number: a command line
    // written from the settings must make the same frames, and a scale or a
    // vignette rounded to a few places can move a rounding in the effect.
    // printf's correctly rounded digits, as few as read back, rather than
    // std::to_chars, whose fixed notation brings some 100 KB of tables into
    // every WebAssembly engine.
    if (!std::isfinite(value)) return "0";
    char text[32];
    // Seventeen significant digits are enough for any double to read back, so the loop ends with
    // an exact text there at the latest. For 0.35 two digits do: 3.5e-01.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*e", precision - 1, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    // "-d.ddde-XX" written out without the exponent.
    std::string plain, digits;
    const char* at = text;
    if (*at == '-') plain += *at++;
    for (; *at != 'e'; ++at) {
        if (*at != '.') digits += *at;
    }
    const int exponent = std::atoi(at + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int count = static_cast<int>(digits.size());
    // A whole number gets zeros up to its units: 100 comes as 1e+02, digits 1 and exponent 2, so
    // two zeros follow.
    if (exponent >= count - 1) return plain + digits + std::string(static_cast<size_t>(exponent - count + 1), '0');
    // Below 1, the zeros after the point number one less than the exponent's size: 0.05 is 5e-02,
    // so one zero comes before the 5.
    if (exponent < 0) return plain + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    // Here the point falls among the digits: 12.5 is 1.25e+01, so two of the digits 125 go before
    // it.
    const size_t point = static_cast<size_t>(exponent + 1);
    return plain + digits.substr(0, point) + "." + digits.substr(point);
}

Checked<uint32_t> ParseSeed(std::string_view text) {
    uint32_t seed = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), seed);
    // from_chars alone would stop at the x of 12x and report success, so the whole text must be
    // digits and be used up. 4294967296 is all digits but fails as too large for 32 bits.
    if (!AllDigits(text) || failure != std::errc{} || end != text.data() + text.size()) {
        return Checked<uint32_t>::Refused(Quoted(text) +
                                          " is not a seed: a whole number from " + std::to_string(kLeastSeed) +
                                          " to " + std::to_string(kMostSeed) + ", in decimal digits");
    }
    if (SeedStandsStill(seed)) {
        return Checked<uint32_t>::Refused("the seed must not be " + std::to_string(seed) +
                                          ": the generator would stand still");
    }
    return seed;
}

Checked<double> ParseDecimal(std::string_view what, std::string_view text, double least, double most) {
    const std::optional<double> number = ParsePlainDecimal(text);
    if (!number || *number < least || *number > most) {
        return Checked<double>::Refused(Quoted(text) + " is not " + WithArticle(what) + ": a number from " +
                                        PlainDecimal(least) + " to " + PlainDecimal(most));
    }
    return *number;
}

Checked<int32_t> ParseWholeValue(std::string_view what, std::string_view text, int64_t least, int64_t most) {
    const std::string name(what);
    std::string_view digits = text;
    // Only the digit check sees the text without its minus sign; the conversion below reads the
    // whole text. A lone minus leaves nothing and is refused, as is a plus sign.
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    if (!AllDigits(digits)) {
        return Checked<int32_t>::Refused(Quoted(text) + " is not " + WithArticle(name) + " value: a whole number");
    }
    int64_t number = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The limits are 64-bit and may be wider than the result, so the 32-bit test stands apart and
    // keeps the cast below from changing the number.
    if (failure != std::errc{} || end != text.data() + text.size() || number < least || number > most ||
        number < INT32_MIN || number > INT32_MAX) {
        return Checked<int32_t>::Refused(Quoted(text) + " is out of range for the " + name + ": from " +
                                         std::to_string(least) + " to " + std::to_string(most));
    }
    return static_cast<int32_t>(number);
}

Checked<int32_t> ParseSetValue(SetValue value, std::string_view text) {
    return ParseWholeValue(InfoOf(value).name, text, kLeastSetValue, kMostSetValue);
}

Checked<int32_t> ParseCells(std::string_view text) {
    int32_t cells = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), cells);
    if (!AllDigits(text) || failure != std::errc{} || end != text.data() + text.size() || cells < 1 ||
        cells > kMostSheetCells) {
        return Checked<int32_t>::Refused(Quoted(text) + " is not a number of cells: a whole number from 1 to " +
                                         std::to_string(kMostSheetCells));
    }
    return cells;
}

std::optional<std::string> SetCommandProblem(std::string_view text) {
    const std::string shape = Quoted(text) + " is not a set command: expected \"s\" and six whole numbers, such as "
                                             "\"s,3,2,1,100,150,5\"";
    // The separator may be any character but a digit or NUL, even a minus sign: s-3 starts with
    // the value 3, and s--3 with -3.
    if (text.size() < 2 || text[0] != 's' || IsDigit(text[1]) || text[1] == '\0') return shape;
    size_t at = 2;
    for (int field = 1; field <= kSetValueCount; ++field) {
        if (field > 1) {
            if (at >= text.size() || IsDigit(text[at]) || text[at] == '\0') return shape;
            ++at;  // the separator
        }
        const bool negative = at < text.size() && text[at] == '-';
        if (negative) ++at;
        const size_t digits = at;
        int64_t value = 0;
        for (; at < text.size() && IsDigit(text[at]); ++at) {
            value = value * 10 + (text[at] - '0');
            // Stops long before value could overflow 64 bits. The digit it stopped on is still at
            // this position, which is how the test below knows. The bound is one past INT32_MAX so
            // that -2147483648 still goes through.
            if (value > int64_t{INT32_MAX} + 1) break;
        }
        if (at == digits) return shape;
        if (at < text.size() && IsDigit(text[at])) value = INT64_MAX;  // stopped early: far too long
        if (value > (negative ? int64_t{INT32_MAX} + 1 : int64_t{INT32_MAX})) {
            return "value " + std::to_string(field) + " of " + Quoted(text) + " is out of range";
        }
    }
    if (at != text.size()) return shape;
    return std::nullopt;
}

Checked<SetValues> ParseSetCommand(std::string_view text) {
    if (auto problem = SetCommandProblem(text)) return Checked<SetValues>::Refused(*problem);
    // The result of ReadSetCommand is used without a test, which relies on the check above; the
    // copy gives it a terminating NUL.
    return ValuesOf(*ReadSetCommand(std::string(text).c_str()));
}

Checked<bool> ParseStartupText(std::string_view text) {
    // kWeave only picks a value to read as, since the range is the same for all six; a refusal's
    // message is replaced by one about the start-up text.
    const Checked<int32_t> number = ParseSetValue(kWeave, text);
    if (!number) {
        return Checked<bool>::Refused(Quoted(text) + " is not a start-up text: a whole number, 0 for new frames on "
                                                     "timer ticks, any other for a new frame every draw");
    }
    return *number != 0;
}

std::string HumanBytes(uint64_t bytes) {
    char text[32];
    // Units are powers of two: 1610612736 bytes give 1.5 GB. Less than half a megabyte shows as 0
    // MB.
    if (bytes >= (uint64_t{1} << 30)) {
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / (1u << 30));
    } else {
        std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / (1u << 20));  // rounds to nearest
    }
    return text;
}

std::string SupportedSizes() {
    return std::to_string(kMinimumScreenSide) + "x" + std::to_string(kMinimumScreenSide) + " up to " +
           std::to_string(kLargestScreenSide) + " on a side";
}

std::optional<std::string> PictureSizeProblem(int64_t width, int64_t height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // The limits are tested on the 64-bit sides first, so that the casts to 32 bits below cannot
    // change them.
    if (width < kMinimumScreenSide || height < kMinimumScreenSide || width > kLargestScreenSide ||
        height > kLargestScreenSide) {
        return "a " + size + " picture is outside what the effect supports (" + SupportedSizes() + ")";
    }
    const ScreenGeometry screen{static_cast<int32_t>(width), static_cast<int32_t>(height)};
    if (!ScreenUsable(screen)) {
        return "a " + size + " picture is more than this build can address (at most " +
               std::to_string(kLargestPictureBytes / 3) + " pixels)";
    }
    return std::nullopt;
}

std::optional<std::string> SheetSizeProblem(int64_t width, int64_t height, int32_t cells) {
    if (width < 1 || height < 1 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMostSheetPixels) {
        return "a " + std::to_string(width) + "x" + std::to_string(height) + " sheet is " +
               (width < 1 || height < 1 ? "empty" : "too large for speck sprites");
    }
    // cells is tested against 1 first, as width % 0 is undefined. A sheet 64 wide holds 4 cells of
    // 16; with 5 cells, 4 pixels would be left over, so it is refused.
    if (cells >= 1 && cells <= kMostSheetCells && width >= cells && width % cells == 0) return std::nullopt;
    return "a sheet " + std::to_string(width) + " pixels wide cannot hold " + std::to_string(cells) +
           " cells of equal width side by side";
}

}  // namespace nitrate::frontend
