#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/settings/checked.h"
#include "frontend/settings/set_values.h"

namespace nitrate::frontend {

// Every value a user gives our hosts is read and checked here, with its
// limit and the message that names what is wrong. The hosts only present
// them: an option, a parameter, a field.

// A seed in decimal digits, from kLeastSeed to kMostSeed, and never one
// from which the generator stands still (see SeedStandsStill).
Checked<uint32_t> ParseSeed(std::string_view text);
inline constexpr uint32_t kLeastSeed = 1;
inline constexpr uint32_t kMostSeed = UINT32_MAX;
inline constexpr const char* kDefaultSeed = "1";

// A plain decimal for a setting named `what` ("vignette") from `least` to
// `most`: digits and at most one point, so that no sign, exponent, "nan" or
// "inf" gets through.
Checked<double> ParseDecimal(std::string_view what, std::string_view text, double least, double most);
inline constexpr double kStrongestVignette = 1.0;

// One value of a set command on its own: a whole number within 32 bits.
Checked<int32_t> ParseSetValue(SetValue value, std::string_view text);
// The same for a value named `what` ("weave") from `least` to `most`.
Checked<int32_t> ParseWholeValue(std::string_view what, std::string_view text, int64_t least, int64_t most);
inline constexpr int32_t kLeastSetValue = INT32_MIN;
inline constexpr int32_t kMostSetValue = INT32_MAX;

// The number of cells side by side in a speck sheet.
Checked<int32_t> ParseCells(std::string_view text);
inline constexpr int32_t kMostSheetCells = 65536;

// Why `text` is not a set command our hosts accept ("s", a separator, six
// whole numbers within 32 bits separated by single non-digit characters
// other than NUL, which would end the text the plug-in reads), or nothing.
// The plug-in itself reads any text; this keeps typing errors from passing
// unnoticed.
std::optional<std::string> SetCommandProblem(std::string_view text);
// The values of a set command SetCommandProblem accepts, as the plug-in
// reads them.
Checked<SetValues> ParseSetCommand(std::string_view text);

// The sizes the effect runs on, as a message says them: "6x6 up to 32641 on
// a side".
std::string SupportedSizes();
// Why the effect cannot run on a picture of this size, or nothing.
std::optional<std::string> PictureSizeProblem(int64_t width, int64_t height);

// Why a speck sheet of this size cannot be used with `cells` cells of equal
// width side by side, or nothing.
std::optional<std::string> SheetSizeProblem(int64_t width, int64_t height, int32_t cells);
inline constexpr uint64_t kMostSheetPixels = uint64_t{64} << 20;

// The start-up text our hosts take: a whole number within 32 bits, as the
// plug-in reads it; any number but 0 makes every Draw a new frame.
Checked<bool> ParseStartupText(std::string_view text);

// "3.2 GB", "740 MB": sizes for messages.
std::string HumanBytes(uint64_t bytes);

// A plain decimal (digits and at most one point), or nothing; and a number
// written as one, in the fewest digits that read back as it: "0.35", "2".
// Long enough for any double written so, which reads back whatever its size.
inline constexpr size_t kLongestPlainDecimal = 400;
std::optional<double> ParsePlainDecimal(std::string_view text);
std::string PlainDecimal(double value);

}  // namespace nitrate::frontend
