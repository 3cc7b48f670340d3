// The layer our own hosts share: tones, vignette, scale, looks, the speck
// sheet and the effect host.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <variant>

#include "frontend/host/effect_host.h"
#include "frontend/painting/picture.h"
#include "frontend/painting/pixel_passes.h"
#include "frontend/painting/speck_sheet.h"
#include "frontend/painting/vignette.h"
#include "frontend/settings/checks.h"
#include "frontend/settings/looks.h"
#include "frontend/settings/memory_check.h"
#include "frontend/settings/scale.h"
#include "frontend/settings/setting_kinds.h"
#include "frontend/settings/setting_table.h"
#include "frontend/settings/tone.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/host_reference.h"
#include "tests/support/plugin_fixture.h"

namespace nitrate::frontend {
namespace {

// Tones packed RGB pixels in place as our hosts do.
void ApplyTone(const Tone& tone, uint8_t* rgb, size_t pixels) {
    // A tone that is off leaves the pixels as they came. The row factors are passed default-built
    // because the tone pass can take a vignette along, and these tests want the tone alone.
    if (tone.on) BestPixelPasses().tone(rgb, pixels, tone.curve, VignetteRowFactors{});
}

// Darkens a packed RGB picture in place as our hosts do, row by row.
void ApplyVignette(const Vignette& vignette, uint8_t* rgb, int32_t width, int32_t height) {
    // The switch is tested in the loop condition, so a vignette that is off runs no row at all and
    // the picture keeps its bytes.
    for (int32_t y = 0; y < height && vignette.on(); ++y) {
        // Rows lie end to end with no padding, three bytes a pixel, so row y starts at 3 * width *
        // y. The factors are asked for row by row because the darkening depends on the height in
        // the picture as well as on the column.
        BestPixelPasses().vignette(rgb + 3 * static_cast<size_t>(width) * static_cast<size_t>(y),
                                   static_cast<size_t>(width), vignette.RowFactors(y));
    }
}

// One tone name or colour and what should come of it. Cases that are not valid leave midGrey
// empty, and the test returns before reading it.
struct ToneCase {
    const char* text;
    bool valid;
    std::array<uint8_t, 3> midGrey;  // what 128, 128, 128 becomes
};

class Tones : public ::testing::TestWithParam<ToneCase> {};

// Black and white have to survive exactly under each valid tone, while mid grey shows the colour
// itself. Texts that should be refused are finished once has_value() has been compared.
TEST_P(Tones, KeepBlackAndWhiteAndTakeMidGreyToTheColour) {
    const ToneCase& c = GetParam();
    const auto tone = ParseTone(c.text);
    ASSERT_EQ(tone.has_value(), c.valid);
    if (!tone) return;
    uint8_t pixels[] = {0, 0, 0, 255, 255, 255, 128, 128, 128};
    ApplyTone(*tone, pixels, 3);
    EXPECT_EQ((std::array<uint8_t, 6>{pixels[0], pixels[1], pixels[2], pixels[3], pixels[4], pixels[5]}),
              (std::array<uint8_t, 6>{0, 0, 0, 255, 255, 255}));
    EXPECT_EQ((std::array<uint8_t, 3>{pixels[6], pixels[7], pixels[8]}), c.midGrey);
}

// A hex colour is what mid grey turns into, within limits: 7F2040 gives 127, 64, 64, so the green
// of 32 is held up at 64, and the blue of A0B0C0, 192, stops at 191. The refused texts cover an
// unknown name, five and seven digits, letters that are not hex and an empty text.
INSTANTIATE_TEST_SUITE_P(
    Names, Tones,
    ::testing::Values(ToneCase{"none", true, {128, 128, 128}}, ToneCase{"sepia", true, {163, 134, 95}},
                      ToneCase{"mono", true, {128, 128, 128}}, ToneCase{"7F2040", true, {127, 64, 64}},
                      ToneCase{"#A0B0C0", true, {160, 176, 191}},  // blue as far as the curve goes
                      ToneCase{"red", false, {}}, ToneCase{"12345", false, {}}, ToneCase{"GGGGGG", false, {}},
                      ToneCase{"1234567", false, {}}, ToneCase{"", false, {}}));

// The expected greys fit weights of 77, 150 and 29 out of 256, rounded. For the last pixel that is
// (77 * 10 + 150 * 200 + 29 * 30) / 256 = 123.6, so 124. Swapped channels would show at once, as
// pure red, green and blue each give a different grey.
TEST(Tone, MonoMakesEveryPixelGreyByItsBrightness) {
    uint8_t pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 200, 30};
    ApplyTone(*ParseTone("mono"), pixels, 4);
    const uint8_t expected[] = {77, 77, 77, 149, 149, 149, 29, 29, 29, 124, 124, 124};
    for (size_t i = 0; i < std::size(pixels); ++i) EXPECT_EQ(pixels[i], expected[i]) << i;
}

// Channels of 00 and FF ask for the strongest bend in either direction, which is where a curve
// would first turn back on itself. The whole grey ramp is run, so a dip at a single value is
// found.
TEST(Tone, ChannelsGrowWithBrightnessUnderEveryBend) {
    for (const char* colour : {"FF0000", "00FF00", "0000FF", "FFFFFF", "000000"}) {
        const Tone tone = *ParseTone(colour);
        // Starting below zero lets the first value, 0, pass whatever it maps to. Later steps may
        // be equal but not smaller, so flat stretches of a curve are allowed.
        int previous[3] = {-1, -1, -1};
        for (int value = 0; value < 256; ++value) {
            uint8_t pixel[] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value), static_cast<uint8_t>(value)};
            ApplyTone(tone, pixel, 1);
            for (int c = 0; c < 3; ++c) {
                EXPECT_GE(pixel[c], previous[c]) << colour << " at " << value;
                previous[c] = pixel[c];
            }
        }
    }
}

// A tone built from a number has to carry a name that parses back to the same curve, since a tone
// is handed on as text. Black and white are included because they are colours like the others here
// and must leave the tone switched on.
TEST(Tone, OfAColourIsTheToneItsRrggbbNames) {
    for (const uint32_t colour : {0xA3865Fu, 0x000000u, 0xFFFFFFu, 0x0A0B0Cu, 0xFF00FFu}) {
        const Tone tone = ToneOfColour(colour);
        const Tone named = *ParseTone(tone.name);
        // Six digits and the terminator fit in eight bytes. The padding in the format matters for
        // colours with a leading zero: 0x0A0B0C must read 0A0B0C, as five digits would not parse.
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06X", colour);
        EXPECT_EQ(tone.name, hex);
        EXPECT_TRUE(tone.on);
        // The curves are compared byte for byte, so even a difference too small to change a pixel
        // counts.
        EXPECT_EQ(std::memcmp(&tone.curve, &named.curve, sizeof tone.curve), 0) << hex;
    }
}

TEST(Vignette, DarkensTowardsTheEdgesMostInTheCorners) {
    // Odd sides give the picture a true middle pixel, (4, 3), which the vignette can leave at
    // exactly 200. With even sides the centre would fall between pixels.
    constexpr int32_t kWidth = 9, kHeight = 7;
    std::vector<uint8_t> picture(kWidth * kHeight * 3, 200);
    ApplyVignette(Vignette(0.6, kWidth, kHeight), picture.data(), kWidth, kHeight);
    // Reads only the first channel, which is enough because the picture starts out an even grey.
    auto at = [&](int32_t x, int32_t y) { return picture[static_cast<size_t>(3 * (y * kWidth + x))]; };
    EXPECT_EQ(at(4, 3), 200) << "the middle is left alone";
    EXPECT_LT(at(0, 3), at(2, 3));
    EXPECT_LT(at(2, 3), at(4, 3));
    EXPECT_LT(at(0, 0), at(0, 3));
    EXPECT_EQ(at(0, 0), at(8, 6)) << "symmetric";
    EXPECT_GT(at(0, 0), 0);

    std::vector<uint8_t> untouched(kWidth * kHeight * 3, 200);
    const Vignette off(0.0, kWidth, kHeight);
    EXPECT_FALSE(off.on());
    ApplyVignette(off, untouched.data(), kWidth, kHeight);
    EXPECT_EQ(untouched, std::vector<uint8_t>(kWidth * kHeight * 3, 200));
}

// The range is 0.25 to 32 with both ends included; 0.2 and 33 fall just outside. Words such as nan
// and inf are listed because common number readers accept them, and 2x because some stop at the
// first character they cannot use.
TEST(Scale, ReadsAutoOrAFactorInRange) {
    EXPECT_TRUE(ParseScale("auto")->automatic);
    EXPECT_EQ(ParseScale("2.5")->factor, 2.5);
    EXPECT_EQ(ParseScale("0.25")->factor, 0.25);
    EXPECT_EQ(ParseScale("32")->factor, 32.0);
    for (const char* bad : {"0", "0.2", "33", "-1", "2x", "", "nan", "inf", "Auto"}) {
        EXPECT_FALSE(ParseScale(bad)) << bad;
    }
}

// The factor is the shorter side divided by 480, held between 1 and 32. So 1080 gives 2.25 in
// either orientation, 240 would give 0.5 but is raised to 1, 15360 reaches 32 exactly and 32641
// would give about 68 but is capped.
TEST(Scale, AutomaticFollowsTheShorterSideAndNeverShrinks) {
    const struct {
        int32_t width, height;
        double factor;
    } cases[] = {{320, 240, 1.0},     {640, 480, 1.0},      {1280, 720, 1.5},     {1920, 1080, 2.25},
                 {1080, 1920, 2.25},  {3840, 2160, 4.5},    {2160, 3840, 4.5},    {300, 20000, 1.0},
                 {20000, 300, 1.0},   {7, 32641, 1.0},      {32641, 32641, 32.0}, {16000, 15360, 32.0}};
    for (auto c : cases) EXPECT_EQ(ResolveScale(Scale{}, c.width, c.height), c.factor) << c.width << "x" << c.height;
    // A factor the user chose is taken as it is: the size of the picture has no say, and it may
    // shrink.
    EXPECT_EQ(ResolveScale(Scale{false, 0.5}, 3840, 2160), 0.5);
}

// The weave is multiplied and rounded to the nearest whole number: 3 * 2.25 = 6.75 gives 7, and 3
// * 0.5 = 1.5 gives 2. A product too large stops at 2147483646, one short of the largest int,
// because that last value means off and scaling must not switch the effect off.
TEST(Scale, MultipliesOnlyTheWeaveOfTheSetCommand) {
    const struct {
        SetValues values;
        double factor;
        SetValues scaled;
    } cases[] = {{{3, 2, 1, 100, 150, 5}, 1.0, {3, 2, 1, 100, 150, 5}},
                 {{3, 2, 1, 100, 150, 5}, 2.25, {7, 2, 1, 100, 150, 5}},
                 {{3, 2, 1, 100, 150, 5}, 0.5, {2, 2, 1, 100, 150, 5}},
                 {{-1, 2, 1, 100, 150, 5}, 4.0, {-1, 2, 1, 100, 150, 5}},  // off stays off
                 {{-2147483647 - 1, 2, 1, 100, 150, 5}, 0.25, {-2147483647 - 1, 2, 1, 100, 150, 5}},
                 // The largest weave's level wraps: off, and kept off at any factor.
                 {{2147483647, 0, 0, 0, 0, 0}, 1.0, {2147483647, 0, 0, 0, 0, 0}},
                 {{2147483647, 0, 0, 0, 0, 0}, 2.0, {2147483647, 0, 0, 0, 0, 0}},
                 {{2147483647, 0, 0, 0, 0, 0}, 0.5, {2147483647, 0, 0, 0, 0, 0}},
                 {{2147483646, 0, 0, 0, 0, 0}, 0.5, {1073741823, 0, 0, 0, 0, 0}},
                 {{2000000000, 0, 0, 0, 0, 0}, 4.0, {2147483646, 0, 0, 0, 0, 0}}};
    for (auto c : cases) {
        EXPECT_EQ(ScaledValues(c.values, c.factor), c.scaled) << FormatSetCommand(c.values) << " x " << c.factor;
    }
    // The scratch width is rounded too, with halves going up (4.5 gives 5), and is at least one
    // pixel, so a factor of 0.25 does not make scratches vanish.
    EXPECT_EQ(ScaledScratchWidth(1.0), 1);
    EXPECT_EQ(ScaledScratchWidth(0.25), 1);
    EXPECT_EQ(ScaledScratchWidth(2.25), 2);
    EXPECT_EQ(ScaledScratchWidth(4.5), 5);
}

// No problem means an empty result. Commas and spaces both separate the values, and the ends of
// the 32-bit range are still accepted.
TEST(SetCommandProblem, AcceptsSixWholeNumbersAndNamesWhatIsWrong) {
    for (const char* good : {"s,3,2,1,100,150,5", "s,-1,0,0,0,0,0", "s 1 2 3 4 5 6", "s,2147483647,0,0,0,0,-2147483648"}) {
        EXPECT_FALSE(SetCommandProblem(good)) << good;
    }
    // There are two kinds of failure. A text of the wrong shape is not a set command at all; one
    // of the right shape with a number outside 32 bits is told which value is at fault, counted
    // from 1.
    const struct {
        const char* text;
        const char* problem;
    } bad[] = {{"S,1,2,3,4,5,6", "is not a set command"}, {"s,1,2,3", "is not a set command"},
               {"s,1,2,3,4,5,6,7", "is not a set command"}, {"s1,2,3,4,5,6", "is not a set command"},
               {"s,1,,3,4,5,6", "is not a set command"}, {"", "is not a set command"},
               {"s,1,2,3,4,5,2147483648", "value 6 of"}, {"s,-2147483649,2,3,4,5,6", "value 1 of"},
               {"s,1,2,3,4,99999999999999999999999,6", "value 5 of"}};
    for (auto c : bad) {
        const auto problem = SetCommandProblem(c.text);
        ASSERT_TRUE(problem) << c.text;
        // Only a part of the message is looked for, so the rest of its wording can change without
        // touching the table.
        EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
    }
}

// A third of a megabyte rounds down and two thirds round up. Megabytes are kept up to 1023, and
// gigabytes are shown with one decimal.
TEST(HumanBytes, RoundsOnceToTheNearestUnit) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    const std::pair<uint64_t, const char*> cases[] = {{3 * kMiB, "3 MB"},           {3 * kMiB + kMiB / 3, "3 MB"},
                                                      {3 * kMiB + 2 * kMiB / 3, "4 MB"}, {1023 * kMiB, "1023 MB"},
                                                      {uint64_t{3} << 30, "3.0 GB"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(HumanBytes(bytes), text) << bytes;
}

TEST(MemoryCheck, RefusesOnlyWhatNeedsMoreThanTheBudgetAndSaysWhatHoldsIt) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    const MemoryBudget budget{300 * kMiB, "this page can hold"};
    // Needing exactly the budget is allowed. The next check asks for one byte more and is refused,
    // although both sizes are rounded to 300 MB in the message.
    EXPECT_FALSE(MemoryProblem("a 640x480 picture", 300 * kMiB, budget));
    EXPECT_EQ(MemoryProblem("a 640x480 picture", 300 * kMiB + 1, budget),
              "a 640x480 picture needs about 300 MB of memory, more than the 300 MB this page can hold");
    // Run out on the way: planned beyond the budget, within it, or not yet.
    const struct {
        uint64_t planned;
        const char* message;
    } ranOut[] = {
        {400 * kMiB, "decoding it needs about 400 MB of memory, more than the 300 MB this page can hold"},
        {3 * kMiB, "decoding it ran out of memory: it needs more than the 3 MB planned for it, within the 300 MB this "
                   "page can hold"},
        {0, "decoding it ran out of memory within the 300 MB this page can hold"}};
    // A planned size of zero stands for a failure before the size was known, so the message leaves
    // out any figure for the need and gives only the budget.
    for (const auto& c : ranOut) EXPECT_EQ(RanOutOfMemory("decoding it", c.planned, budget), c.message) << c.planned;
}

TEST(MemoryCheck, CountsPictureBytesInSixtyFourBits) {
    // The product is about 14.9 billion, well past what 32 bits hold. The expected value widens
    // its first factor so that the test's own multiplication does not wrap.
    EXPECT_EQ(PictureBytes(32641, 32641, 14), uint64_t{32641} * 32641 * 14);
    // A negative side counts as no bytes. Turned straight into an unsigned number it would become
    // an enormous need instead.
    EXPECT_EQ(PictureBytes(-5, 100, 3), 0u);
    EXPECT_EQ(PictureBytes(100, -5, 3), 0u);
    EXPECT_EQ(SizedThing("frame", 640, 480), "a 640x480 frame");
}

TEST(Looks, EachNamesAValidSetCommandAndTone) {
    // Asserted first because the next line reads through the result, which is empty for an unknown
    // name.
    ASSERT_TRUE(FindLook(kDefaultLook));
    EXPECT_EQ(FindLook(kDefaultLook)->values, kDefaultValues);
    EXPECT_FALSE(FindLook("shiny"));
    for (const Look& look : Looks()) {
        // As the tool lists it and Kdenlive offers it, it reads back the same.
        EXPECT_EQ(ParseSetCommand(FormatSetCommand(look.values)).value_or(SetValues{}), look.values) << look.name;
        const auto tone = ParseTone(look.tone.name);
        ASSERT_TRUE(tone) << look.name;
        // A look stores a finished tone, but hosts pass its name on, so the name has to lead back
        // to the very same curve.
        EXPECT_EQ(std::memcmp(&tone->curve, &look.tone.curve, sizeof tone->curve), 0) << look.name;
        EXPECT_GE(look.vignette, 0.0);
        EXPECT_LE(look.vignette, 1.0);
    }
}

// A cell is 32 pixels a side at scale 1, so these scales give cells of 32, 72 and 8 pixels. The
// eight cells sit side by side in one row of the image.
TEST(SpeckSheet, TheBuiltInOneIsDrawnAtTheScale) {
    for (double scale : {1.0, 2.25, 0.25}) {
        const SpeckSheet sheet = BuiltInSpeckSheet(scale);
        const int32_t cell = static_cast<int32_t>(std::lround(32 * scale));
        EXPECT_EQ(sheet.cells, 8);
        EXPECT_EQ(sheet.image.height, cell);
        EXPECT_EQ(sheet.CellWidth(), cell);
        for (int32_t c = 0; c < 8; ++c) {
            // Counts the pixels whose alpha is above zero. Each cell must keep at least one, which
            // is most at risk at the smallest scale, where a thin speck could fall between pixels.
            int coverage = 0;
            for (int32_t y = 0; y < cell; ++y) {
                for (int32_t x = 0; x < cell; ++x) {
                    coverage += sheet.image.rgba[4 * static_cast<size_t>(y * sheet.image.width + c * cell + x) + 3] > 0;
                }
            }
            EXPECT_GT(coverage, 0) << "cell " << c << " at scale " << scale;
        }
    }
    RgbaImage odd;
    odd.width = 30;
    odd.height = 4;
    odd.rgba.resize(30 * 4 * 4);
    // The width has to divide evenly into the cells: 30 pixels make three cells of 10 but not four
    // of 7.5. A count of zero must be refused before it is used as a divisor.
    EXPECT_FALSE(SheetFromImage(odd, 4));
    EXPECT_FALSE(SheetFromImage(odd, 0));
    EXPECT_EQ(SheetFromImage(odd, 3)->CellWidth(), 10);
}

TEST(SpeckSheet, TheBuiltInOneAskedForAgainIsTheOneDrawn) {
    // Drawn at first, then kept among others; drawn again once others took
    // its place.
    const SpeckSheet drawn = BuiltInSpeckSheet(2.0), kept = BuiltInSpeckSheet(2.0);
    EXPECT_EQ(kept.image.rgba, drawn.image.rgba);
    const SpeckSheet other = BuiltInSpeckSheet(1.5);
    // At 1.5 a cell is 32 * 1.5 = 48 pixels wide, which shows that this is a sheet of its own and
    // not the one kept for 2.0.
    EXPECT_EQ(other.image.width, 8 * 48);
    EXPECT_EQ(BuiltInSpeckSheet(1.5).image.rgba, other.image.rgba);
    for (const double scale : {0.5, 0.75, 1.25, 1.75, 2.5}) EXPECT_EQ(BuiltInSpeckSheet(scale).cells, 8);
    // Six other scales have been asked for since 2.0. Whether the sheet was kept or drawn anew,
    // its bytes must be the same, so drawing has to depend on the scale alone.
    EXPECT_EQ(BuiltInSpeckSheet(2.0).image.rgba, drawn.image.rgba);
    // Large sheets are drawn every time.
    EXPECT_EQ(BuiltInSpeckSheet(12.0).image.rgba, BuiltInSpeckSheet(12.0).image.rgba);
}

// The positions put a 32-pixel cell wholly outside a 10 by 6 picture, over all of it, and over one
// corner. At the ends of the int range, x plus the cell width would overflow in 32 bits, so
// clipping must not rely on that sum.
TEST(SpeckSheet, CellsAreClippedToThePicture) {
    const SpeckSheet sheet = BuiltInSpeckSheet(1.0);
    std::vector<uint8_t> picture(10 * 6 * 3, 128);
    for (auto [x, y] : {std::pair{-40, -40}, std::pair{-16, -16}, std::pair{5, 3}, std::pair{INT32_MAX, 0},
                        std::pair{INT32_MIN, INT32_MIN}}) {
        CompositeCellRows(sheet, 3, x, y, 192, picture.data(), 10, 0, 6);
    }
    CompositeCellRows(sheet, 8, 0, 0, 192, picture.data(), 10, 0, 6);  // no such cell
    // At least one of the cells has to have left a mark, or the test would pass with a function
    // that draws nothing.
    EXPECT_NE(picture, std::vector<uint8_t>(10 * 6 * 3, 128));
}

// An opaque white sheet of one cell of `size` pixels.
SpeckSheet WhiteCell(int32_t width, int32_t height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 255);
    return *SheetFromImage(image, 1);
}

// The cell is solid, so each pixel has one right answer and a clip that is off by one shows in the
// comparison, not only as a fault at the guard.
TEST(SpeckSheet, ACellEndingAtTheLastColumnAndRowCoversThemAndNothingBeyond) {
    constexpr int32_t kWidth = 12, kHeight = 9;
    const SpeckSheet sheet = WhiteCell(4, 3);
    // Flush against the picture's end: a write one pixel past it faults.
    testing::GuardedBuffer guarded(kWidth * kHeight * 3);
    uint8_t* picture = guarded.data();
    std::fill_n(picture, kWidth * kHeight * 3, 0);
    // A 4 by 3 cell at (8, 6) covers columns 8 to 11 and rows 6 to 8, ending on the very last byte
    // of the picture. Opaque white drawn with 192 over black gives exactly 192.
    CompositeCellRows(sheet, 0, kWidth - 4, kHeight - 3, 192, picture, kWidth, 0, kHeight);
    const auto at = [&](int32_t x, int32_t y) { return picture[3 * (y * kWidth + x)]; };
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const bool inCell = x >= kWidth - 4 && y >= kHeight - 3;
            EXPECT_EQ(at(x, y), inCell ? 192 : 0) << x << "," << y;
        }
    }
    // One column further right: the cell is clipped at the last column and
    // does not run on into the next row.
    std::fill_n(picture, kWidth * kHeight * 3, 0);
    // At x = 9 only three of the four columns fit. Without clipping, the fourth would land in
    // column 0 of the row below, still inside the buffer, so the guard could not catch it and each
    // pixel is compared.
    CompositeCellRows(sheet, 0, kWidth - 3, 2, 192, picture, kWidth, 0, kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const bool inCell = x >= kWidth - 3 && y >= 2 && y < 5;
            EXPECT_EQ(at(x, y), inCell ? 192 : 0) << x << "," << y;
        }
    }
    // One row further down, the last row: nothing past the picture.
    std::fill_n(picture, kWidth * kHeight * 3, 0);
    // At y = 7 two of the three rows fit; the third would start right past the end of the buffer.
    CompositeCellRows(sheet, 0, 0, kHeight - 2, 192, picture, kWidth, 0, kHeight);
    EXPECT_EQ(at(0, kHeight - 1), 192);
    EXPECT_EQ(at(3, kHeight - 2), 192);
    EXPECT_EQ(at(4, kHeight - 1), 0);
}

TEST(Picture, FourByteRowsConvertAndKeepTheirAlpha) {
    // Lengths around the sixteen pixels done at a time.
    for (size_t pixels : {0, 1, 15, 16, 17, 31, 32, 33, 100}) {
        std::vector<uint8_t> rgba(4 * pixels);
        // As 37 is odd, the pattern does not repeat within 256 bytes, so a pixel or channel taken
        // from the wrong place nearby gives a different value.
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 37 + 11);
        std::vector<uint8_t> rgb(3 * pixels);
        RgbaToRgb(rgba.data(), rgb.data(), pixels);
        for (size_t p = 0; p < pixels; ++p) {
            for (int c = 0; c < 3; ++c) ASSERT_EQ(rgb[3 * p + c], rgba[4 * p + c]) << pixels << " pixels";
        }
        // Flipping bits in each byte makes the colours differ from those in rgba, so the way back
        // must take colour from rgb and only the alpha from rgba.
        for (uint8_t& byte : rgb) byte = static_cast<uint8_t>(byte ^ 0x5A);  // as if the effect ran
        std::vector<uint8_t> back(4 * pixels, 0);
        RgbToRgba(rgb.data(), rgba.data(), back.data(), pixels);
        for (size_t p = 0; p < pixels; ++p) {
            for (int c = 0; c < 3; ++c) ASSERT_EQ(back[4 * p + c], rgb[3 * p + c]) << pixels << " pixels";
            ASSERT_EQ(back[4 * p + 3], rgba[4 * p + 3]) << "alpha, " << pixels << " pixels";
        }
    }
}

// Frames of a host over a session, with `change` applied before `at`.
std::vector<std::vector<uint8_t>> Frames(const EffectSettings& settings, int frames, int at,
                                         const EffectSettings* change) {
    // Each call builds its own host, so two runs with the same settings start from the same state
    // and can be compared frame by frame.
    EffectHost host(64, 48, settings);
    std::vector<std::vector<uint8_t>> out;
    for (int frame = 0; frame < frames; ++frame) {
        // The change comes before the tick and the drawing, so frame `at` is the first to show it.
        // With no change given, the run is the plain one to compare against.
        if (change != nullptr && frame == at) host.Change(*change);
        auto picture = testing::TestPicture(64, 48);  // the same screen every frame
        // The host moves on one step before each drawing, and it draws in place, which is why each
        // frame starts from a new copy of the picture.
        host.Tick();
        host.DrawInBands(picture.data());
        out.push_back(std::move(picture));
    }
    return out;
}

TEST(EffectHost, SettingsPassedAgainUnchangedChangeNothing) {
    EffectSettings settings = SettingsForLook(*FindLook("old"));
    // Changing to equal settings must not restart the run or disturb its later frames, so all
    // eight frames have to match those of a run that was left alone.
    EXPECT_EQ(Frames(settings, 8, 3, &settings), Frames(settings, 8, 3, nullptr));
}

TEST(EffectHost, ANegativeWeaveShowsThePictureAsItIsAndZeroRunsTheEffect) {
    // Looks with a tone and a vignette, which are ours rather than the
    // plug-in's, switched off and on again mid-stream.
    const auto original = testing::TestPicture(64, 48);
    for (const char* look : {"old", "ancient"}) {
        const EffectSettings on = SettingsForLook(*FindLook(look));
        EffectSettings off = on;
        // Only the weave is made negative; tone and vignette stay set. They have to be skipped as
        // well, or the frames would not equal the input byte for byte.
        off.values[kWeave] = -1;
        for (const auto& frame : Frames(off, 3, 0, nullptr)) EXPECT_EQ(frame, original) << look;
        const auto switchedOff = Frames(on, 6, 3, &off);
        // Frame 2 is the last one before the switch. It has to differ from the input, or the equal
        // frames after it would prove nothing.
        EXPECT_NE(switchedOff[2], original) << look;
        for (int frame = 3; frame < 6; ++frame) EXPECT_EQ(switchedOff[frame], original) << look << " frame " << frame;
        EffectSettings still = on;
        // Zero is the boundary: no weave, yet the effect still runs, so testing for less than one
        // instead of less than zero would fail here.
        still.values[kWeave] = 0;
        for (const auto& frame : Frames(still, 3, 0, nullptr)) EXPECT_NE(frame, original) << look << " weave 0";
    }
}

TEST(EffectHost, ANewSetCommandKeepsTheRunningStateAndANewSeedStartsAfresh) {
    const EffectSettings settings = SettingsForLook(*FindLook("old"));
    EffectSettings other = settings;
    other.values = {4, 5, 2, 250, 300, 1};  // another sprite number only: the same look
    const auto unchanged = Frames(settings, 8, 0, nullptr);
    const auto changed = Frames(settings, 8, 4, &other);
    // The new command redraws the grain table, so frames differ from there
    // on, but the frames before it are the same.
    for (int frame = 0; frame < 4; ++frame) EXPECT_EQ(changed[frame], unchanged[frame]) << frame;
    // Without this, a host that ignored the new command would pass the comparison of the frames
    // before it.
    EXPECT_NE(changed[4], unchanged[4]);

    EffectSettings reseeded = settings;
    reseeded.seed = 99;
    const auto fresh = Frames(reseeded, 4, 0, nullptr);
    const auto restarted = Frames(settings, 8, 4, &reseeded);
    // A new seed at frame 4 starts the run over, so frames 4 to 7 equal frames 0 to 3 of a host
    // that had the seed from the start. Nothing of the earlier run may carry over.
    for (int frame = 0; frame < 4; ++frame) EXPECT_EQ(restarted[4 + frame], fresh[frame]) << frame;
}

// Two values of each kind of setting our host of the effect holds, as a
// user types them: at least one differs from any look's.
const std::map<SettingKind, std::array<const char*, 2>> kTwoValues = {
    {SettingKind::SetCommand, {"s,6,9,4,500,600,0", "s,1,1,0,25,25,0"}}, {SettingKind::SetValue, {"7", "1"}},
    {SettingKind::Tone, {"2040C0", "mono"}}, {SettingKind::Decimal, {"1", "0"}}, {SettingKind::Scale, {"2", "1"}},
    {SettingKind::Seed, {"77", "78"}}, {SettingKind::Flag, {"1", "0"}}};

// Goes through the setting table itself, so a setting added there is tested without touching this
// loop. It fails when a setting is stored but does not reach the drawing of a running host.
TEST(EffectHost, EverySettingChangedMidStreamChangesTheLaterFrames) {
    const EffectSettings before = SettingsForLook(*FindLook("old"));
    const auto unchanged = Frames(before, 6, 3, nullptr);
    for (const Setting& row : SettingTable()) {
        // Rows without a field have no place in the effect's settings, so there is nothing to put
        // or compare.
        if (std::holds_alternative<std::monostate>(row.field)) continue;
        const auto values = kTwoValues.find(row.kind);
        // A new kind of setting stops the test here until it is given two values above.
        ASSERT_NE(values, kTwoValues.end()) << row.name << ": no values of its kind here";
        EffectSettings after = before;
        std::string text;
        for (const char* candidate : values->second) {
            // Each candidate starts again from the old settings, so this row is the only thing
            // that differs in the run.
            after = before;
            PutSetting(row.field, after, ReadSetting(row, candidate).value());
            text = WriteSetting(row, GetSetting(row.field, after));
            // Takes the first candidate that reads differently from the value the look already
            // has. Comparing the written forms treats two spellings of one value as equal, so a
            // flag that is already on moves to the second value.
            if (text != WriteSetting(row, GetSetting(row.field, before))) break;
        }
        const auto changed = Frames(before, 6, 3, &after);
        for (int frame = 3; frame < 6; ++frame) {
            EXPECT_NE(changed[frame], unchanged[frame]) << row.name << " " << text << " from frame 3, frame " << frame;
        }
    }
}

TEST(EffectHost, ScalesTheWeaveTheSpecksAndTheScratches) {
    EffectSettings settings;
    // The factor is fixed because automatic scaling would settle on 1 for so small a picture.
    settings.scale = Scale{false, 3.0};
    EffectHost host(64, 48, settings);
    EXPECT_EQ(host.scale(), 3.0);
    // Only the first value is scaled, 3 * 3 = 9; the rest of the command goes out as it was. The
    // cells below grow by the same factor, 32 * 3 = 96.
    EXPECT_EQ(host.sentCommand(), "s,9,2,1,100,150,5");
    EXPECT_EQ(host.sheet().CellWidth(), 96);
}

}  // namespace
}  // namespace nitrate::frontend
