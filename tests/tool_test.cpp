// Runs the nitrate tool as a user would, on small pictures and streams.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/settings/setting_table.h"
#include "frontend/time/draw_schedule.h"
#include "shell/plugin.h"
#include "tests/support/random_bytes.h"
#include "tools/picture_io.h"
#include "tools/png_io.h"
#include "tests/support/tool_fixture.h"

namespace nitrate::tool {
namespace {

namespace fs = std::filesystem;

// The callers use these bytes as raw RGB frames for `filter`, as pixels for NoisePicture and as
// whatever arrives on standard input in the failure cases. The seeds are plain numbers at the call
// sites, so a failing case can be run again on its own.
std::vector<uint8_t> Noise(size_t size, uint32_t seed) { return testing::RandomBytes(size, seed); }

// Rows are packed at three bytes a pixel without padding, so 20x12 takes 720 bytes. Both sides are
// widened to size_t before they are multiplied, which keeps the product out of 32-bit int.
RgbImage NoisePicture(int32_t width, int32_t height, uint32_t seed) {
    RgbImage picture;
    picture.width = width;
    picture.height = height;
    picture.rgb = Noise(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, seed);
    return picture;
}

// One 16x8 RGB frame is 384 bytes and belongs to the `--size 16x8` in the arguments. The text
// expected of ShortLastFrame spells out the 384, so constant, option and message have to change
// together.
constexpr size_t kFrame = 16 * 8 * 3;

TEST_F(ToolTest, FilterWithIdentitySettingsGivesTheInputBack) {
    // Five whole frames, 1920 bytes. A length that is no multiple of kFrame would end in the
    // short-frame error with exit code 1, as the ShortLastFrame case shows.
    const auto input = Noise(5 * kFrame, 1);
    const ToolRun run = Run("filter --size 16x8 --set s,0,0,0,0,0,0", input);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, input);
}

TEST_F(ToolTest, FilterIsReproducibleAndKeepsTheFrameCount) {
    const auto input = Noise(7 * kFrame, 2);
    const ToolRun first = Run("filter --size 16x8 --look old", input);
    const ToolRun again = Run("filter --size 16x8 --look old", input);
    // The default seed must differ from 99 for the comparison below to mean anything; a preview
    // without `--seed` reports seed 1.
    const ToolRun otherSeed = Run("filter --size 16x8 --look old --seed 99", input);
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    EXPECT_EQ(first.output.size(), input.size());
    EXPECT_EQ(first.output, again.output);
    // The two inequalities keep the equalities honest: a tool that copied its input through would
    // be reproducible and keep the size, but would fail here.
    EXPECT_NE(first.output, otherSeed.output);
    EXPECT_NE(first.output, input);
}

// The plug-in itself, seeded as the tool seeds it, on the same frames.
std::vector<uint8_t> PluginFrames(const std::vector<uint8_t>& input, int32_t width, int32_t height,
                                  const char* command, uint32_t seed) {
    // The order matters for the comparison: initialise with seed and screen size, give the set
    // command, then for each frame one timer call followed by one draw. The tool's `filter` has to
    // come out at the same bytes, so a change in its call order shows up in the test below.
    Plugin plugin;
    PluginInitialize(plugin, "0", seed, ScreenGeometry{width, height}, DetectSimdLevel());
    PluginMessage(plugin, command, SpriteData{32, 32, 8});
    // PluginDraw changes the pixels it is given in place, so it works on a copy. The caller's
    // input stays as it was and can be fed to the tool afterwards.
    std::vector<uint8_t> output = input;
    const size_t frame = 3 * static_cast<size_t>(width) * static_cast<size_t>(height);
    // `at` steps by whole frames, so the input must be a multiple of the frame size; otherwise the
    // last draw would get a pointer to less than a frame. The caller passes 6 frames of 64x48,
    // 9216 bytes each.
    for (size_t at = 0; at < output.size(); at += frame) {
        // One tick before each draw makes each frame a new one rather than a redraw of the frame
        // before.
        PluginTimer(plugin);
        PluginDraw(plugin, output.data() + at);
    }
    return output;
}

TEST_F(ToolTest, AtScaleOneEveryByteIsThePluginsOwn) {
    // Without specks the plug-in asks the host for nothing, so the bytes are
    // the effect's alone; --set brings no toning or vignette.
    constexpr int32_t kWidth = 64, kHeight = 48;
    // The same text goes to the plug-in directly and to the tool through `--set`. Size and seed
    // are also given twice, as numbers to PluginFrames and as text in the arguments: 64x48 and 7
    // must agree in both places or the comparison fails for no fault of the effect.
    const char* command = "s,3,4,2,500,0,5";
    const auto input = Noise(6 * 3 * kWidth * kHeight, 3);
    const auto expected = PluginFrames(input, kWidth, kHeight, command, 7);
    // A picture 48 lines high must get 1 as its automatic scale, so leaving the choice to the tool
    // and asking for 1 have to give the same bytes.
    for (const char* scale : {"1", "auto"}) {
        const ToolRun run = Run(std::string("filter --size 64x48 --seed 7 --set ") + command + " --scale " + scale, input);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.output, expected) << "--scale " << scale;
    }
    // Scale 2 has to change the picture, which would not happen if `--scale` were accepted but not
    // used.
    const ToolRun scaled = Run(std::string("filter --size 64x48 --seed 7 --set ") + command + " --scale 2", input);
    EXPECT_NE(scaled.output, expected);
}

TEST_F(ToolTest, ALooksValuesCanBeChangedOneByOneAndASetCommandCombinesWithALook) {
    const auto input = Noise(4 * kFrame, 6);
    // The reference gives the look's values by hand, tone and vignette included. The runs in the
    // loop reach the same picture by other routes, so this text has to follow any change to the
    // look "old".
    const ToolRun spelledOut = Run("filter --size 16x8 --set s,3,5,2,250,300,0 --tone sepia --vignette 0.5", input);
    ASSERT_EQ(spelledOut.exitCode, 0) << spelledOut.errors;
    // The rows fix which option wins. A set command beside a look supplies the values while tone
    // and vignette still come from the look. `--weave` replaces the first value of either:
    // s,9,5,2,250,300,0 with `--weave 3` must equal s,3,5,2,250,300,0. The last row puts `--weave`
    // before `--look`, so the order of the options must not matter.
    for (const char* arguments : {"filter --size 16x8 --look old --weave 3", "filter --size 16x8 --set s,3,5,2,250,300,0 --look old",
                                  "filter --size 16x8 --set s,9,5,2,250,300,0 --look old --weave 3",
                                  "filter --size 16x8 --weave 3 --look old"}) {
        const ToolRun run = Run(arguments, input);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.output, spelledOut.output) << arguments;
    }
    // Weave 4 has to give other bytes; if the weave had no effect on this input, the equalities
    // above would prove nothing about which option wins.
    const ToolRun otherWeave = Run("filter --size 16x8 --look old --weave 4", input);
    EXPECT_NE(otherWeave.output, spelledOut.output);
}

// The rows below fill this struct by position, so a new field belongs at the end or in each row.
struct Failure {
    // Becomes the end of the test's name, where GoogleTest wants unique names of letters, digits
    // and underscores. It also ends up in the name of the test's folder, which SetUp builds from
    // the test name.
    const char* name;
    // Pasted into a shell command line, so quoting works as in a shell: `--seed ' 0'` reaches the
    // tool as one word with a leading space, and `--out ''` as an empty word.
    const char* arguments;
    // Noise put on the tool's standard input. 2 * kFrame + 100 is 868 bytes: two complete frames
    // and 100 bytes of a third. Zero leaves the input empty.
    size_t inputBytes;
    int exitCode;   // 1 bad input, 2 bad options
    const char* message;
    // What must have come out before the failure. It is 0 except where complete frames came before
    // a short one, since `filter` passes those on first: 768 bytes for ShortLastFrame and 384 for
    // ShortSecondFrame.
    size_t outputBytes;
};

// ToolTest brings the folder and Run, WithParamInterface brings GetParam. SetUp runs for each row,
// so rows do not see each other's files.
class ToolFailures : public ToolTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(ToolFailures, FailWithOneClearLineAndWriteNothing) {
    const Failure& c = GetParam();
    // These two are made for each row, though just NotAPicture and FolderAsPicture name them. Both
    // have a .png ending, so the tool has to look at what is there instead of trusting the name.
    std::ofstream(Path("not-a-picture.png")) << "this is text";
    fs::create_directories(Path("a-folder.png"));
    const ToolRun run = Run(c.arguments, Noise(c.inputBytes, 3));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    // The first line break must be the last character, which makes the text exactly one line. With
    // no text at all, both sides would be npos and compare equal; the message check above is what
    // catches a silent failure.
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
    EXPECT_EQ(run.output.size(), c.outputBytes);
    // Previews are told to write to "out", so even creating that folder before refusing the
    // options would fail here.
    EXPECT_FALSE(fs::exists(Path("out"))) << "nothing written";
}

// Messages are matched as parts of the text, so a row may hold just the telling words. Some rows
// sit right at a limit: 4294967296 is one more than 32 bits hold, 10001 frames is one too many,
// and 5000 frames with 2 redraws make 5000 * 3 = 15000 draws, above 10000. 0x612b2467 is
// 1630217319 written in hex, refused here for its form and in SeedBeforeZero for its value. The
// lambda at the end names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolFailures,
    ::testing::Values(
        // Bad options, each pointing at its command's help.
        Failure{"UnknownOption", "filter --size 16x8 --sharpen", 0, 2, "see: nitrate filter --help", 0},
        Failure{"BadSetCommand", "filter --size 16x8 --set S,1,2,3", 0, 2, "is not a set command", 0},
        Failure{"OverflowingValue", "filter --size 16x8 --set s,1,2,3,4,5,99999999999", 0, 2, "out of range", 0},
        Failure{"UnknownLook", "preview --look shiny --out out", 0, 2, "no look named \"shiny\"", 0},
        Failure{"UnknownTone", "preview --tone purple --out out", 0, 2, "is not a tone", 0},
        Failure{"VignetteTooStrong", "preview --vignette 1.5 --out out", 0, 2, "--vignette", 0},
        Failure{"BadScale", "preview --scale huge --out out", 0, 2, "is not a scale", 0},
        Failure{"SizeTooSmall", "filter --size 5x8", 0, 2, "outside what the effect supports", 0},
        Failure{"SizeTooLarge", "filter --size 40000x8", 0, 2, "outside what the effect supports", 0},
        Failure{"SizeNotASize", "filter --size big", 0, 2, "is not WIDTHxHEIGHT", 0},
        // Seeds: decimal digits only, and never one that stands still.
        Failure{"ZeroSeed", "preview --seed 0 --out out", 0, 2, "would stand still", 0},
        Failure{"SeedBeforeZero", "preview --seed 1630217319 --out out", 0, 2, "would stand still", 0},
        Failure{"ZeroSeedTwoDigits", "filter --size 16x8 --seed 00", 0, 2, "must not be 0:", 0},
        Failure{"ZeroSeedSigned", "filter --size 16x8 --seed +0", 0, 2, "is not a seed", 0},
        Failure{"ZeroSeedSpaced", "filter --size 16x8 --seed ' 0'", 0, 2, "is not a seed", 0},
        Failure{"SeedBeforeZeroSigned", "filter --size 16x8 --seed +1630217319", 0, 2, "is not a seed", 0},
        Failure{"SeedBeforeZeroInHex", "filter --size 16x8 --seed 0x612b2467", 0, 2, "is not a seed", 0},
        Failure{"SeedTooLarge", "filter --size 16x8 --seed 4294967296", 0, 2, "is not a seed", 0},
        Failure{"NegativeSeed", "filter --size 16x8 --seed -5", 0, 2, "is not a seed", 0},
        // Numbers that are not finite or not in range.
        Failure{"VignetteNan", "filter --size 16x8 --vignette nan", 0, 2, "is not a vignette", 0},
        Failure{"VignetteNanCapitals", "preview --vignette NaN --out out", 0, 2, "is not a vignette", 0},
        Failure{"VignetteNegativeNan", "filter --size 16x8 --vignette -nan", 0, 2, "is not a vignette", 0},
        Failure{"VignetteInfinite", "filter --size 16x8 --vignette inf", 0, 2, "is not a vignette", 0},
        Failure{"WeaveFraction", "filter --size 16x8 --weave 2.7", 0, 2, "\"2.7\" is not a weave value", 0},
        Failure{"SpriteOutOfRange", "filter --size 16x8 --sprite 99999999999", 0, 2, "out of range for the sprite", 0},
        Failure{"ScaleNan", "filter --size 16x8 --scale nan", 0, 2, "is not a scale", 0},
        Failure{"NoFrames", "preview --frames 0 --out out", 0, 2, "--frames", 0},
        Failure{"FractionOfFrames", "preview --frames 1.5 --out out", 0, 2,
                "\"1.5\" is not a number of frames: a whole number from 1 to 10000", 0},
        Failure{"VignetteTooStrongNamed", "preview --vignette 2 --out out", 0, 2, "\"2\" is not a vignette: a number from 0 to 1", 0},
        Failure{"UnknownOutput", "preview --outputs frames,gif --out out", 0, 2, "is not a list of outputs", 0},
        Failure{"NoOutputs", "preview --no-webp --no-sheet --outputs webp --no-webp --out out", 0, 1, "nothing to write", 0},
        Failure{"TooManyFrames", "preview --frames 10001 --out out", 0, 2, "--frames", 0},
        Failure{"TooManyDraws", "preview --frames 5000 --redraws 2 --out out", 0, 2, "at most 10000", 0},
        Failure{"TooManyRedraws", "preview --redraws 100 --out out", 0, 2,
                "\"100\" is not a number of redraws: a whole number from 0 to 99", 0},
        Failure{"TickRateTooFast", "preview --tick-rate 241 --out out", 0, 2,
                "\"241\" is not a tick rate: a whole number from 0 to 240", 0},
        Failure{"DrawRateFraction", "preview --draw-rate 12.5 --out out", 0, 2, "\"12.5\" is not a draw rate", 0},
        Failure{"RatesWithRedraws", "preview --draw-rate 50 --redraws 1 --out out", 0, 2, "excludes", 0},
        Failure{"TooManyDrawsAtRates", "preview --tick-rate 1 --frames 10001 --out out", 0, 2, "--frames", 0},
        Failure{"ZeroCells", "preview --speck-sheet sheet.png --cells 0 --out out", 0, 2, "--cells", 0},
        Failure{"SheetWithoutCells", "preview --speck-sheet sheet.png --out out", 0, 2, "--cells", 0},
        Failure{"EmptyFolderName", "preview --out ''", 0, 2, "the output folder must be named", 0},
        Failure{"UnknownCommand", "frobnicate", 0, 2, "unknown command \"frobnicate\"", 0},
        Failure{"NoCommand", "", 0, 2, "no command given", 0},
        Failure{"HelpOnAnUnknownCommand", "help frobnicate", 0, 2,
                "no command named \"frobnicate\": preview, filter, video or looks", 0},
        Failure{"OptionsWithoutACommand", "--set s,1,2,3,4,5,6 --seed 1 --out out", 0, 2,
                "no command given before --set s,1,2,3,4,5,6 --seed 1 --out out: preview, filter, video, looks or help", 0},
        Failure{"ArgumentsLeftOver", "looks first second", 0, 2, "arguments not expected: first second", 0},
        // Bad input.
        Failure{"ShortLastFrame", "filter --size 16x8", 2 * kFrame + 100, 1,
                "frame 3 is short: 100 of 384 bytes; the 2 frames before it were written", 2 * kFrame},
        Failure{"ShortFirstFrame", "filter --size 16x8", 100, 1, "there was no complete frame before it", 0},
        Failure{"ShortSecondFrame", "filter --size 16x8", kFrame + 1, 1, "the 1 frame before it was written", kFrame},
        Failure{"NotAPicture", "preview not-a-picture.png --out out", 0, 1, "not a picture the tool reads (PNG, JPEG or WebP)", 0},
        Failure{"EmptyPicture", "preview /dev/null --out out", 0, 1, "/dev/null: is empty, not a picture", 0},
        Failure{"FolderAsPicture", "preview a-folder.png --out out", 0, 1, "is a folder", 0},
        Failure{"MissingPicture", "preview missing.png --out out", 0, 1, "missing.png: no such file", 0},
        Failure{"MissingSheet", "preview --speck-sheet missing.png --cells 2 --out out", 0, 1, "no such file", 0}),
    [](const ::testing::TestParamInfo<Failure>& param) { return std::string(param.param.name); });

// A PNG written with libpng itself, with the given layout and rows.
void WritePng(const std::string& path, int32_t width, int32_t height, int bitDepth, int colorType,
              const std::vector<uint8_t>& data, double gamma = 0, bool interlaced = false,
              const std::vector<png_color>& palette = {}, const std::vector<png_byte>& transparency = {}) {
    FILE* file = std::fopen(path.c_str(), "wb");
    // An ASSERT needs a function that returns void and leaves just that function: the calling test
    // carries on after a failure here.
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Zero stands for "no gAMA chunk". The chunks are set before png_write_info, which writes
    // those that belong ahead of the image data.
    if (gamma > 0) png_set_gAMA(png, info, gamma);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!transparency.empty()) {
        // Here the transparency is one alpha byte per palette entry. The last argument would be a
        // transparent colour for pictures without a palette, hence null.
        png_set_tRNS(png, info, transparency.data(), static_cast<int>(transparency.size()), nullptr);
    }
    png_write_info(png, info);
    // PNG stores 16-bit samples high byte first. On a little-endian host 0x4000 lies in memory as
    // 00 40 and is swapped on its way out. libpng wants such transformations set after
    // png_write_info and before the rows.
    if (bitDepth == 16) png_set_swap(png);  // rows below hold 16-bit values in host order
    // Taken from the data, since the width alone does not give it: four 2-bit pixels share a
    // single byte, while two RGBA pixels need eight. The data must therefore divide evenly by the
    // height.
    const size_t rowBytes = data.size() / static_cast<size_t>(height);
    std::vector<png_bytep> rows;
    for (int32_t y = 0; y < height; ++y) rows.push_back(const_cast<png_bytep>(data.data() + y * rowBytes));
    // Takes the whole picture at once because Adam7 goes over the rows in several passes;
    // png_write_image runs those passes itself, so interlaced and plain pictures share this call.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Copies the values as they lie in memory, two bytes each in host order. That is the form the
// png_set_swap call in WritePng counts on, so the two belong together.
std::vector<uint8_t> Sixteen(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> bytes(2 * values.size());
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

// `data` holds the rows as the PNG stores them, in the layout given by bit depth and colour type.
// `rgb` is what ReadPicture must return, three bytes a pixel whatever the layout was.
struct PngCase {
    const char* name;
    int32_t width, height;
    int bitDepth, colorType;
    std::vector<uint8_t> data;
    double gamma;
    bool interlaced;
    std::vector<uint8_t> rgb;
};

class PngReading : public ToolTest, public ::testing::WithParamInterface<PngCase> {};

TEST_P(PngReading, GivesSrgbBytesWithAlphaOnBlack) {
    const PngCase& c = GetParam();
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 0, 255}};
    const bool indexed = c.colorType == PNG_COLOR_TYPE_PALETTE;
    // Palette and alpha go in just for indexed pictures; the empty vectors make WritePng leave
    // those chunks out. Entry 1 is blue with alpha 128, so on black it comes back as 0, 0, 128,
    // while entry 0 is opaque red and stays as it is.
    WritePng(Path("in.png"), c.width, c.height, c.bitDepth, c.colorType, c.data, c.gamma, c.interlaced,
             indexed ? palette : std::vector<png_color>{}, indexed ? std::vector<png_byte>{255, 128} : std::vector<png_byte>{});
    const RgbImage image = ReadPicture(Path("in.png"));
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.rgb, c.rgb);
}

// The expected bytes can be worked out by hand. Sixteen bits scale by 257: 0x4000 is 16384, and
// 16384 / 257 = 63.75 gives 64. Two-bit grey scales by 85: 0x1B holds 0, 1, 2, 3, so 0, 85, 170,
// 255. Alpha on black multiplies: grey 200 with alpha 128 is 200 * 128 / 255, about 100, and 100,
// 110, 120 with alpha 51 become 20, 22, 24. Alpha 0 leaves black.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PngReading,
    ::testing::Values(
        // 16-bit values without a colour chunk are sRGB already: scaled, not
        // re-encoded from linear light.
        PngCase{"SixteenBitMidRange", 2, 1, 16, PNG_COLOR_TYPE_RGB, Sixteen({0x8080, 0x4000, 0xC0C0, 0, 0xFFFF, 0x0101}),
                0, false, {128, 64, 192, 0, 255, 1}},
        // The stored values, whatever gamma the file gives: a game blits them so.
        PngCase{"SixteenBitLinear", 1, 1, 16, PNG_COLOR_TYPE_GRAY, Sixteen({0x4000}), 1.0, false, {64, 64, 64}},
        PngCase{"EightBitLinear", 3, 1, 8, PNG_COLOR_TYPE_RGB, {0, 37, 74, 111, 148, 185, 222, 255, 9}, 1.0, false,
                {0, 37, 74, 111, 148, 185, 222, 255, 9}},
        PngCase{"GreyWithAlpha", 2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {200, 255, 200, 128}, 0, false,
                {200, 200, 200, 100, 100, 100}},
        PngCase{"SixteenBitGreyAlpha", 1, 1, 16, PNG_COLOR_TYPE_GRAY_ALPHA, Sixteen({0x8080, 0xFFFF}), 0, false,
                {128, 128, 128}},
        PngCase{"PaletteWithTransparency", 2, 1, 8, PNG_COLOR_TYPE_PALETTE, {0, 1}, 0, false, {255, 0, 0, 0, 0, 128}},
        PngCase{"TwoBitGrey", 4, 1, 2, PNG_COLOR_TYPE_GRAY, {0x1B}, 0, false, {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}},
        PngCase{"InterlacedRgba", 2, 2, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                {10, 20, 30, 255, 40, 50, 60, 0, 70, 80, 90, 255, 100, 110, 120, 51}, 0, true,
                {10, 20, 30, 0, 0, 0, 70, 80, 90, 20, 22, 24}}),
    [](const ::testing::TestParamInfo<PngCase>& param) { return std::string(param.param.name); });

// A PNG header and nothing else, claiming a picture of the given size.
void WriteHeaderOnly(const std::string& path, uint32_t width, uint32_t height) {
    // Width and height go in high byte first, as PNG numbers do, by shifting, so the result does
    // not depend on the host's byte order.
    const uint8_t header[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                              static_cast<uint8_t>(width >> 24), static_cast<uint8_t>(width >> 16),
                              static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                              static_cast<uint8_t>(height >> 24), static_cast<uint8_t>(height >> 16),
                              static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), 8, 2, 0, 0, 0};
    // A PNG chunk's checksum covers its type and its data but not its length: 4 + 13 = 17 bytes,
    // after the 8 bytes of signature and 4 of length. With a wrong checksum the file could be
    // refused for that instead of for its size.
    const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), header + 12, 17));
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(header), sizeof header);
    const uint8_t crcBytes[] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                                static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
    // The 29 bytes of the header and these 4 make the 33 that the first message below counts.
    file.write(reinterpret_cast<const char*>(crcBytes), 4);
}

TEST_F(ToolTest, HeadersClaimingHugePicturesAreRefusedBeforeAnythingIsRead) {
    // 30000x30000 is expected to fail for its missing data and not for its sides, so both sides
    // lie within what the effect takes. The other two fail on a side: 40000 is too long, 5 too
    // short.
    const struct {
        uint32_t width, height;
        const char* message;
    } cases[] = {{30000, 30000, "more than its 33 bytes can hold"},
                 {40000, 10, "outside what the effect supports"},
                 {5, 5, "outside what the effect supports"}};
    for (auto c : cases) {
        // A header and some data, so that only the claimed size is wrong.
        WriteHeaderOnly(Path("huge.png"), c.width, c.height);
        const ToolRun run = Run("preview huge.png --out out");
        // The size comes from a file here, so the exit code is 1 for bad input. The same words
        // about a `--size` option come with 2, as in SizeTooLarge.
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(Path("out")));
    }
}

TEST_F(ToolTest, PreviewWithIdentitySettingsWritesTheInputFrames) {
    const RgbImage picture = NoisePicture(20, 12, 4);
    WritePngRgb(Path("in.png"), picture);
    // Each frame is drawn once and then once more per redraw, so 2 frames with 1 redraw make 2 *
    // (1 + 1) = 4 pictures. With the identity settings, redraws too must equal the input.
    const ToolRun run = Run("preview in.png --set s,0,0,0,0,0,0 --frames 2 --redraws 1 --out out");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (const char* frame : {"frame-0001.png", "frame-0002.png", "frame-0003.png", "frame-0004.png"}) {
        EXPECT_EQ(ReadPicture(Path("out/") + frame).rgb, picture.rgb) << frame;
    }
    // A fifth picture would mean that frames or redraws are counted one too far.
    EXPECT_FALSE(fs::exists(Path("out/frame-0005.png")));
    EXPECT_GT(ReadPicture(Path("out/contact-sheet.png")).width, 20);
    const auto webp = ReadBytes(Path("out/preview.webp"));
    // A WebP file names its form in bytes 8 to 11, after the RIFF mark and the length. This has to
    // be an ASSERT, because the next line would otherwise read past the end of a shorter file.
    ASSERT_GT(webp.size(), 12u);
    EXPECT_EQ(std::string(webp.begin() + 8, webp.begin() + 12), "WEBP");
    EXPECT_NE(run.errors.find("4 frames of 20x12"), std::string::npos) << run.errors;
}

TEST_F(ToolTest, PreviewSaysWhatItUsedOfEachSetting) {
    // At 960 lines the automatic scale is 2, which doubles the weave.
    WritePngRgb(Path("in.png"), NoisePicture(960, 960, 5));
    const ToolRun run = Run("preview in.png --look worn --tone 2040C0 --vignette 0.8 --seed 9 --every-draw "
                            "--frames 1 --out out");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The set command in the message is the one really used, after scaling: its first value is 4,
    // the look's weave of 2 doubled by scale 2. Tone and vignette are those of the options and not
    // of the look.
    EXPECT_NE(run.errors.find("1 frame of 960x960 with \"s,4,2,1,50,80,0\" (tone 2040C0, vignette 0.8, scale 2, "
                              "seed 9, every-draw) in out/"),
              std::string::npos)
        << run.errors;
    // Without a picture the preview still runs, on one of its own. This pins the defaults as the
    // message gives them: no tone, vignette 0, seed 1, and no word of every-draw unless it was
    // asked for.
    const ToolRun plain = Run("preview --set s,3,2,1,100,150,5 --frames 1 --out plain");
    ASSERT_EQ(plain.exitCode, 0) << plain.errors;
    EXPECT_NE(plain.errors.find("with \"s,3,2,1,100,150,5\" (tone none, vignette 0, scale 1, seed 1) in plain/"),
              std::string::npos)
        << plain.errors;
}

TEST_F(ToolTest, PreviewRedrawsRepeatTheChoicesAndTheSeedFixesTheBytes) {
    // A redraw replays the frame's random choices, but scratches move once
    // after the new frame has painted them: the second and third draws match.
    const std::string arguments = "preview --frames 2 --redraws 2 --look ancient --out ";
    // Two runs with the same arguments go to separate folders, so the comparison below is between
    // files that were each written afresh.
    ASSERT_EQ(Run(arguments + "a").exitCode, 0);
    ASSERT_EQ(Run(arguments + "b").exitCode, 0);
    for (const char* frame : {"frame-0001.png", "frame-0004.png", "contact-sheet.png", "preview.webp"}) {
        EXPECT_EQ(ReadBytes(Path("a/") + frame), ReadBytes(Path("b/") + frame)) << frame;
    }
    // With 2 redraws a frame takes three pictures: 1 to 3 show the first frame and 4 to 6 the
    // second. So 2 and 3 are both redraws and must match, while 1 and 4 open different frames and
    // must not.
    EXPECT_EQ(ReadPicture(Path("a/frame-0002.png")).rgb, ReadPicture(Path("a/frame-0003.png")).rgb);
    EXPECT_NE(ReadPicture(Path("a/frame-0001.png")).rgb, ReadPicture(Path("a/frame-0004.png")).rgb);
    // As many redraws as the help offers: each of the last ones is the second draw.
    WritePngRgb(Path("small.png"), NoisePicture(12, 8, 6));
    // 99 is the most redraws allowed; the failure cases refuse 100. One frame then makes 1 + 99 =
    // 100 pictures, and the sheet and the animation are left out as nothing here looks at them.
    const ToolRun most = Run("preview small.png --frames 1 --redraws 99 --look ancient --no-webp --no-sheet --out c");
    ASSERT_EQ(most.exitCode, 0) << most.errors;
    EXPECT_NE(most.errors.find("100 frames of 12x8"), std::string::npos) << most.errors;
    EXPECT_EQ(ReadPicture(Path("c/frame-0100.png")).rgb, ReadPicture(Path("c/frame-0002.png")).rgb);
}

TEST_F(ToolTest, PreviewAtTheGamesRatesDrawsAsTheGamesHostDoes) {
    int runs = 0;
    // Runs a preview into a folder of its own and returns its pictures in drawing order. The
    // options are appended straight after the folder's name, so they must begin with a space. It
    // returns a value, which rules out ASSERT inside and leaves EXPECT.
    const auto frames = [this, &runs](const std::string& options, int count) {
        const std::string out = "run" + std::to_string(++runs);
        EXPECT_EQ(Run("preview --look ancient --outputs frames --out " + out + options).exitCode, 0) << options;
        std::vector<std::vector<uint8_t>> made;
        for (int draw = 0; draw < count; ++draw) made.push_back(ReadPicture(Path(out + "/") + frontend::PreviewFrameName(draw)).rgb);
        // Draws are counted from 0, so a picture at index `count` would be one more than was asked
        // for.
        EXPECT_FALSE(fs::exists(Path(out + "/") + frontend::PreviewFrameName(count))) << options;
        return made;
    };
    // A tick every third draw is two redraws after each frame.
    EXPECT_EQ(frames(" --tick-rate 20 --draw-rate 60 --frames 6", 6), frames(" --frames 2 --redraws 2", 6));
    // 25 ticks and 60 draws a second: new, repeat, repeat, new, repeat, new.
    const auto uneven = frames(" --tick-rate 25 --draw-rate 60 --frames 6", 6);
    // Given rates, `--frames` counts draws; without them it counts new frames, so these three are
    // each a fresh one. By draw n, n * 25 / 60 ticks have passed, rounded down: 0, 0, 0, 1, 1, 2
    // for the six draws above. The number rises at draws 3 and 5, which is where the new frames
    // fall.
    const auto steps = frames(" --frames 3", 3);
    EXPECT_EQ(uneven[0], steps[0]);
    EXPECT_EQ(uneven[1], uneven[2]) << "the second redraw repeats the first";
    EXPECT_NE(uneven[3], uneven[2]);
    // Draw 4 repeats the choices of draw 3 and still looks different, because scratches move once
    // after a new frame has painted them. That is also why the draws compared for equality are two
    // redraws, and not a frame and its first redraw.
    EXPECT_NE(uneven[4], uneven[3]);
    // Without ticks every draw repeats the start's choices.
    const auto still = frames(" --tick-rate 0 --frames 3", 3);
    // Draws 1 and 2 are compared and draw 0 is left out, as the first draw may differ from its
    // redraws. The next line shows that a start without a tick is not the same as the first new
    // frame.
    EXPECT_EQ(still[1], still[2]);
    EXPECT_NE(still[0], steps[0]);
}

TEST_F(ToolTest, AReusedFolderLosesOnlyTheToolsOwnEarlierFiles) {
    fs::create_directories(Path("out"));
    // The names probe both sides of the rule. Numbered frames beyond the three of this run must
    // go, even one with five digits, and so must a left-over part file. A name without a number or
    // with something after the ending is taken as the user's own.
    for (const char* name : {"frame-0009.png", "frame-0030.png", "frame-12345.png", "preview.webp.part",
                             "notes.txt", "frame-x.png", "frame-0009.png.bak"}) {
        std::ofstream(Path("out/") + name) << "earlier";
    }
    ASSERT_EQ(Run("preview --frames 3 --out out").exitCode, 0);
    for (const char* gone : {"frame-0009.png", "frame-0030.png", "frame-12345.png", "preview.webp.part"}) {
        EXPECT_FALSE(fs::exists(Path("out/") + gone)) << gone;
    }
    // The last two names are this run's own output, which shows that the clearing does not take
    // the new files along with the old.
    for (const char* kept : {"notes.txt", "frame-x.png", "frame-0009.png.bak", "frame-0003.png", "preview.webp"}) {
        EXPECT_TRUE(fs::exists(Path("out/") + kept)) << kept;
    }
}

TEST_F(ToolTest, PicturesBeyondWhatWebpTakesAreAnimatedScaledDown) {
    // 16400 pixels wide: more than a WebP picture may be.
    const RgbImage wide = NoisePicture(16400, 8, 5);
    WritePngRgb(Path("wide.png"), wide);
    const ToolRun run = Run("preview wide.png --frames 2 --out out");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // A WebP picture may be 16383 pixels wide at most. Dividing 16400 and 8 by 2 gives 8200x4,
    // which fits, and the message must give the size as well as the divisor.
    EXPECT_NE(run.errors.find("preview.webp is 8200x4, scaled down by 2"), std::string::npos) << run.errors;
    // The limit belongs to WebP, so the PNG frames keep their full width.
    EXPECT_EQ(ReadPicture(Path("out/frame-0002.png")).width, 16400);
    const RgbImage sheet = ReadPicture(Path("out/contact-sheet.png"));
    // Two frames one above the other, at the full 8 lines each, need at least 16 lines. A sheet
    // that shrank these very flat pictures to fit their width would come out lower.
    EXPECT_GE(sheet.height, 2 * 8) << "every tile shows the picture's whole height";
}

// A tagged clip as a camera makes one: its colours in `matrix` (as ffmpeg
// names them) and `range` (tv: limited, pc: full), made by ffmpeg.
void MakeTaggedClip(ToolTest& test, const std::string& name, const std::string& size, const std::string& matrix,
                    const std::string& primaries, const std::string& transfer, const std::string& range,
                    const std::string& codec = "libx264", const std::string& duration = "0.4") {
    // The scale filter converts the pixels to the matrix and range, while the `-color` options
    // label the stream. Both are needed: a label alone would describe colours the pixels do not
    // have. The name goes into the command unquoted, so it must hold no spaces. At 25 frames a
    // second the default 0.4 s makes 10 frames.
    const ToolRun made = test.Shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=25:duration=" + duration +
                                    " -vf scale=out_color_matrix=" + matrix + ":out_range=" + range +
                                    ",format=yuv420p -colorspace " + matrix + " -color_primaries " + primaries +
                                    " -color_trc " + transfer + " -color_range " + range + " -c:v " + codec + " " + name);
    // A failure here leaves this helper and not the test, which goes on and will then usually fail
    // on the missing clip as well.
    ASSERT_EQ(made.exitCode, 0) << made.errors;
}

// Peak signal to noise ratio in dB of two videos as ffmpeg shows them, in
// RGB, each decoded by its own colour tags.
double Psnr(ToolTest& test, const std::string& a, const std::string& b) {
    const ToolRun run = test.Shell("ffmpeg -hide_banner -i " + a + " -i " + b +
                                   " -lavfi '[0]format=rgb24[a];[1]format=rgb24[b];[a][b]psnr' -f null -");
    // ffmpeg's psnr filter reports on standard error, in a line that holds "average:" followed by
    // the number and a space.
    const size_t at = run.errors.find("average:");
    // Zero is below the thresholds the callers set, so a comparison that could not be made counts
    // as a failed one.
    if (run.exitCode != 0 || at == std::string::npos) return 0;
    // "average:" is 8 characters long. From "average:41.23 min:" the text after the colon and up
    // to the next space is "41.23".
    const std::string value = run.errors.substr(at + 8, run.errors.find(' ', at) - at - 8);
    // Equal videos have no noise, which ffmpeg prints as "inf". The 1000 stands for that, and
    // asking for at least 1000 means asking for identical frames.
    return value == "inf" ? 1000 : std::stod(value);
}

TEST_F(ToolTest, VideoKeepsTheFramesTheRateAndTheSoundOfAnyShape) {
    // An odd size, which 4:2:0 video cannot hold.
    MakeClip(*this, "clip.mp4", "321x241");
    const ToolRun run = Run("video clip.mp4 out.mp4 --look old");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // ffprobe writes a line per stream. The sound has no width or height, and its frame rate reads
    // 0/0.
    EXPECT_EQ(Probe(*this, "out.mp4", "stream=codec_name,codec_type,width,height,r_frame_rate"),
              "h264,video,321,241,25/1\naac,audio,0/0\n");
    // The counts of both streams are compared as text with those of the source, so a dropped or
    // doubled picture or sound packet shows.
    EXPECT_EQ(Probe(*this, "out.mp4", "stream=nb_frames"), Probe(*this, "clip.mp4", "stream=nb_frames"));
    EXPECT_EQ(Shell("ffmpeg -v error -i out.mp4 -f null -").exitCode, 0) << "it plays";
    EXPECT_FALSE(fs::exists(Path("out.mp4.part")));
    // 1.2 seconds at 25 frames a second are 30 frames.
    EXPECT_NE(run.errors.find("30 frames of 321x241"), std::string::npos) << run.errors;
}

TEST_F(ToolTest, VideoFramesAreThoseOfTheFilterOnTheSameDecodedFrames) {
    // HD video is BT.709: its frames as ffmpeg decodes them by their tags.
    for (const char* size : {"320x200", "322x200", "1366x768"}) {
        // 0.2 seconds at 25 frames a second give the 5 frames counted below. Of the three widths,
        // 320 is a multiple of 16 and 322 and 1366 are not, so conversions that work on several
        // pixels at once have to deal with a remainder.
        MakeTaggedClip(*this, "clip.mp4", size, "bt709", "bt709", "bt709", "tv", "libx264", "0.2");
        ASSERT_EQ(Run("video clip.mp4 out.mkv --codec ffv1 --look ancient --seed 9").exitCode, 0);
        // The same clip takes two routes: through `video`, and decoded by ffmpeg into `filter`.
        // Look and seed must be the same on both, or the random choices would differ. FFV1 is
        // lossless, so the encoder adds no difference of its own.
        const ToolRun filtered = Shell("ffmpeg -v error -i clip.mp4 -f rawvideo -pix_fmt rgb24 - | " +
                                       frontend::ShellWord(NITRATE_TOOL_PATH) + " filter --size " + size +
                                       " --look ancient --seed 9");
        // Passing the frames through as they are keeps ffmpeg from repeating or dropping any to
        // hold a steady rate, which would shift the comparison.
        const ToolRun video = Shell("ffmpeg -v error -i out.mkv -vsync passthrough -f rawvideo -pix_fmt rgb24 -");
        int32_t width = 0, height = 0;
        ASSERT_EQ(std::sscanf(size, "%dx%d", &width, &height), 2);
        // The full size is checked first, because two empty outputs would compare equal. For
        // 1366x768 it is 5 * 3 * 1366 * 768 = 15736320 bytes.
        ASSERT_EQ(filtered.output.size(), 5u * 3 * static_cast<size_t>(width) * static_cast<size_t>(height));
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would try to print the vectors on a
        // failure.
        EXPECT_TRUE(filtered.output == video.output) << size << ": the lossless video's frames are the filter's";
    }
}

TEST_F(ToolTest, VideoTurnsARotatedVideoUprightAsAPlayerShowsIt) {
    // The extra option applies to MakeClip's second step, which copies the streams: the pictures
    // stay stored as 96x64 and just a note in the file asks for the turn.
    MakeClip(*this, "turned.mp4", "96x64", "-metadata:s:v:0 rotate=90");
    ASSERT_EQ(Run("video turned.mp4 out.mkv --codec ffv1 --set s,-1,0,0,0,0,0").exitCode, 0);
    // The sides are swapped from 96x64. The second line is empty because the sound has neither
    // width nor height.
    EXPECT_EQ(Probe(*this, "out.mkv", "stream=width,height"), "64,96\n\n");
    // The effect switched off: the frames as ffmpeg shows the file, turned.
    const ToolRun shown = Shell("ffmpeg -v error -i turned.mp4 -f rawvideo -pix_fmt rgb24 -");
    // Both sides are read back through ffmpeg. It turns the source by its note, while the output
    // must already be upright and carry no turn of its own, or it would be turned twice.
    const ToolRun made = Shell("ffmpeg -v error -i out.mkv -vsync passthrough -f rawvideo -pix_fmt rgb24 -");
    EXPECT_TRUE(shown.output == made.output);
}

TEST_F(ToolTest, VideoFailuresGetOneLineAndLeaveNothingBehind) {
    MakeClip(*this, "clip.mp4", "64x48");
    ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i sine=duration=1 -c:a aac sound.m4a").exitCode, 0);
    // 4000 equal letters under a video's name: the file is there and can be opened, so the failure
    // has to come from reading it as a video.
    std::ofstream(Path("noise.mp4"), std::ios::binary) << std::string(4000, 'x');
    // Sound a container holds only experimentally, an MP3 with a cover
    // picture, and HDR video.
    ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc2=size=160x120:rate=25:duration=0.2 -f lavfi -i "
                    "sine=duration=0.2 -c:v libx264 -c:a flac flac.mkv && "
                    "ffmpeg -v error -f lavfi -i testsrc2=size=160x120 -frames 1 cover.png && "
                    "ffmpeg -v error -f lavfi -i sine=duration=0.4 -c:a libmp3lame song.mp3 && "
                    "ffmpeg -v error -i song.mp3 -i cover.png -map 0 -map 1 -c:a copy -c:v mjpeg "
                    "-disposition:v attached_pic covered.mp3")
                  .exitCode,
              0);
    // The transfer smpte2084 is the PQ curve, which is what the message names. The clip is tiny
    // and ordinary otherwise, so the tag alone must make the tool refuse it.
    MakeTaggedClip(*this, "hdr.mkv", "64x48", "bt2020nc", "bt2020", "smpte2084", "tv");
    const struct {
        const char* command;
        const char* message;
        const char* output;
    } cases[] = {{"video sound.m4a out.mp4", "sound.m4a: has no video", "out.mp4"},
                 {"video noise.mp4 out.mp4", "noise.mp4: cannot read it as a video", "out.mp4"},
                 {"video missing.mp4 out.mp4", "missing.mp4: no such file", "out.mp4"},
                 {"video clip.mp4 out.mp4 --codec nosuch", "no video encoder named \"nosuch\"", "out.mp4"},
                 {"video clip.mp4 out.xyz", "out.xyz: no container for its ending", "out.xyz"},
                 {"video clip.mp4 out.mp4 --codec ffv1", "its container cannot hold ffv1 video", "out.mp4"},
                 {"video flac.mkv out.mp4",
                  "out.mp4: its container holds flac sound only as an untested feature; use .mkv, which holds any",
                  "out.mp4"},
                 {"video covered.mp3 out.mp4", "covered.mp3: has no video, only a cover picture", "out.mp4"},
                 {"video hdr.mkv out.mkv", "hdr.mkv: is HDR video (PQ), which this tool does not turn into ordinary "
                                           "video; tone-map it to SDR first", "out.mkv"}};
    for (auto c : cases) {
        const ToolRun run = Run(c.command);
        // These come out as 1 and not 2, even for an unknown encoder or a file ending without a
        // container, while the option errors listed in the failure cases give 2.
        EXPECT_EQ(run.exitCode, 1) << c.command;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
        // Neither the output nor its .part may remain. The check runs after each command, as most
        // rows share the name out.mp4 and would hide each other's leftovers.
        EXPECT_FALSE(fs::exists(Path(c.output)) || fs::exists(Path(std::string(c.output) + ".part"))) << c.command;
    }
    // A disk that fills: files may grow to 20 kB only, and the signal for
    // that is ignored, so the write fails as on a full disk.
    const ToolRun full = Shell("ulimit -f 20; trap '' XFSZ; " + frontend::ShellWord(NITRATE_TOOL_PATH) +
                               " video clip.mp4 full.mkv --codec ffv1");
    EXPECT_EQ(full.exitCode, 1) << full.errors;
    EXPECT_NE(full.errors.find("full.mkv: not written, stopped at"), std::string::npos) << full.errors;
    // This is the system's own text for a write beyond the file size limit, so the tool has to
    // pass on the reason and not just say that writing failed.
    EXPECT_NE(full.errors.find("(File too large)"), std::string::npos) << full.errors;
    EXPECT_EQ(full.errors.find('\n'), full.errors.size() - 1) << "one line: " << full.errors;
    EXPECT_FALSE(fs::exists(Path("full.mkv")) || fs::exists(Path("full.mkv.part")));
}

TEST_F(ToolTest, VideoKeepsTheSourcesColoursAndTheirTags) {
    // Two sources are limited range and two full, each time with one HD and one SD matrix, so
    // mixing up the range or the matrix shows in at least one of them.
    const struct {
        const char* name;
        const char* matrix;
        const char* primaries;
        const char* transfer;
        const char* range;
    } sources[] = {{"hd.mkv", "bt709", "bt709", "bt709", "tv"},
                   {"sd.mkv", "smpte170m", "smpte170m", "smpte170m", "tv"},
                   {"full-hd.mkv", "bt709", "bt709", "bt709", "pc"},
                   {"full-sd.mkv", "bt470bg", "bt470bg", "gamma28", "pc"}};
    // 322 wide: not a multiple of 16, where vectorised conversions end early.
    for (const auto& s : sources) {
        MakeTaggedClip(*this, s.name, "322x240", s.matrix, s.primaries, s.transfer, s.range);
        for (const char* codec : {"libx264", "ffv1"}) {
            const std::string out = std::string("out-") + codec + ".mkv";
            const ToolRun run = Run(std::string("video ") + s.name + " " + out + " --codec " + codec + " --set s,0,0,0,0,0,0");
            ASSERT_EQ(run.exitCode, 0) << run.errors;
            // Each video is decoded by its own tags, so right samples under a wrong tag lower the
            // result just as wrong samples would.
            const double psnr = Psnr(*this, s.name, out);
            // FFV1 has to reach the 1000 that Psnr returns for identical frames. H.264 loses a
            // little, and 40 dB leaves room for that but not for colours read with the wrong
            // matrix or range.
            EXPECT_GE(psnr, std::string(codec) == "ffv1" ? 1000 : 40) << s.name << " in " << codec;
            // Tagged as the source (ffprobe lists range, matrix, transfer,
            // primaries); RGB video as RGB, in full range.
            const std::string tags = "stream=color_space,color_transfer,color_primaries,color_range";
            std::string expected = Probe(*this, s.name, tags);
            // Checks the source before it serves as the yardstick: had ffmpeg left the tags out,
            // the output could match it with no tags at all.
            ASSERT_EQ(expected.find(std::string(s.range) + "," + s.matrix + ","), 0u) << expected;
            // FFV1 holds RGB, so range and matrix become pc and gbr while the rest stays. The
            // range is two letters, so a search from position 3 skips the first comma and finds
            // the one after the matrix: "tv,bt709,bt709,bt709" turns into "pc,gbr,bt709,bt709".
            if (std::string(codec) == "ffv1") expected = "pc,gbr" + expected.substr(expected.find(',', 3));
            EXPECT_EQ(Probe(*this, out, tags), expected)
                << s.name << " in " << codec;
        }
    }
}

TEST_F(ToolTest, AStreamThatChangesSizeOrPixelFormatComesOutAtTheFirstSize) {
    // Broadcasts and joined files change their picture midway: each part
    // here is made on its own and the parts are joined by ffmpeg's concat.
    const struct {
        const char* size;
        const char* format;
    } parts[] = {{"320x240", "yuv420p"}, {"160x120", "yuv420p"}, {"160x120", "yuv422p"}};
    for (int i = 0; i < 3; ++i) {
        // MPEG-TS parts can be joined without encoding them again, so the change of size or pixel
        // format really sits inside the joined stream. Each part has 0.4 * 25 = 10 frames, which
        // makes the 20 expected below.
        ASSERT_EQ(Shell(std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=") + parts[i].size +
                        ":rate=25:duration=0.4 -c:v libx264 -pix_fmt " + parts[i].format + " part" +
                        std::to_string(i) + ".ts")
                      .exitCode,
                  0);
    }
    // `size` is the first part's size in ffprobe's form, with a comma where the parts above have
    // an x.
    const struct {
        const char* name;
        const char* first;
        const char* second;
        const char* size;
    } joined[] = {{"shrinks.ts", "part0.ts", "part1.ts", "320,240"},
                  {"grows.ts", "part1.ts", "part0.ts", "160,120"},
                  {"reformats.ts", "part1.ts", "part2.ts", "160,120"}};
    for (const auto& j : joined) {
        // The stream is a temporary and closes at the end of this statement, so the list is
        // complete on disk before ffmpeg opens it in the next one.
        std::ofstream(Path("list.txt")) << "file '" << j.first << "'\nfile '" << j.second << "'\n";
        ASSERT_EQ(Shell(std::string("ffmpeg -v error -y -f concat -i list.txt -c copy ") + j.name).exitCode, 0);
        const ToolRun run = Run(std::string("video ") + j.name + " out.mkv --codec ffv1 --set s,0,0,0,0,0,0");
        ASSERT_EQ(run.exitCode, 0) << j.name << ": " << run.errors;
        EXPECT_NE(run.errors.find("20 frames of"), std::string::npos) << run.errors;
        EXPECT_EQ(Probe(*this, "out.mkv", "stream=width,height"), std::string(j.size) + "\n");
        // ffmpeg too scales what follows to the first size.
        const ToolRun source = Shell(std::string("ffmpeg -v error -i ") + j.name + " -f rawvideo -pix_fmt rgb24 -");
        const ToolRun made = Shell("ffmpeg -v error -i out.mkv -f rawvideo -pix_fmt rgb24 -");
        // Without this, two decodes that both gave nothing would count as equal.
        ASSERT_FALSE(source.output.empty());
        EXPECT_TRUE(made.output == source.output) << j.name;
    }
}

TEST_F(ToolTest, EveryCommonContainerAndEncoderGivesVideoThatPlayersPlay) {
    // Three sources: an ordinary clip, one with an odd height stored as 4:4:4, and an MPEG program
    // stream. They are made in one command chained with &&, so a failure of any of them stops the
    // test here.
    ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25:duration=0.2 -c:v libx264 clip.mp4 && "
                    "ffmpeg -v error -f lavfi -i testsrc=size=320x241:rate=25:duration=0.2 -c:v libx264 -pix_fmt "
                    "yuv444p odd.mp4 && ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25:duration=0.2 -c:v "
                    "mpeg2video untimed.mpg")
                  .exitCode,
              0);
    const struct {
        const char* arguments;
        const char* out;
        const char* stream;  // codec and pixel format as ffprobe names them
    } cases[] = {
        // Each container with the default encoder, or its own where it
        // cannot hold H.264.
        {"clip.mp4 out.ts", "out.ts", "h264,yuv420p"},
        {"clip.mp4 out.mts", "out.mts", "h264,yuv420p"},
        {"clip.mp4 out.m2ts", "out.m2ts", "h264,yuv420p"},
        {"clip.mp4 out.mkv", "out.mkv", "h264,yuv420p"},
        {"clip.mp4 out.mp4", "out.mp4", "h264,yuv420p"},
        {"clip.mp4 out.mov", "out.mov", "h264,yuv420p"},
        {"clip.mp4 out.webm", "out.webm", "vp9,yuv420p"},
        // Other encoders: 4:2:0 at 8 bits, not RGB, and no banner.
        {"clip.mp4 out.mkv --codec libx265", "out.mkv", "hevc,yuv420p"},
        {"clip.mp4 out.mkv --codec libvpx-vp9", "out.mkv", "vp9,yuv420p"},
        {"clip.mp4 out.mkv --codec mpeg2video", "out.mkv", "mpeg2video,yuv420p"},
        {"clip.mp4 out.mp4 --codec mpeg4", "out.mp4", "mpeg4,yuv420p"},
        // An MPEG program stream, whose last frame comes without a time.
        {"untimed.mpg out.mkv", "out.mkv", "h264,yuv420p"},
        // A side of odd length, which 4:2:0 cannot hold.
        {"odd.mp4 out.mp4", "out.mp4", "h264,yuv444p"},
        // The lossless encoder keeps RGB.
        {"clip.mp4 out.mkv --codec ffv1", "out.mkv", "ffv1,bgr0"}};
    for (const auto& c : cases) {
        const ToolRun run = Run(std::string("video ") + c.arguments);
        ASSERT_EQ(run.exitCode, 0) << c.arguments << ": " << run.errors;
        // Exactly one line: the tool's own report. Encoders that print a banner or statistics to
        // standard error must be kept quiet.
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << c.arguments << ": " << run.errors;
        std::string stream = Probe(*this, c.out, "stream=codec_name,pix_fmt");
        // An MPEG-TS lists its stream a second time under its program, so the first line is the
        // one to compare.
        stream = stream.substr(0, stream.find('\n'));
        while (stream.ends_with(',')) stream.pop_back();  // MPEG-2's side data comes as an empty field
        EXPECT_EQ(stream, c.stream) << c.arguments;
        EXPECT_EQ(Shell(std::string("ffmpeg -v error -i ") + c.out + " -f null -").exitCode, 0) << c.arguments << ": it plays";
        // Several rows write out.mkv or out.mp4. Removing the file keeps a row from being judged
        // by what an earlier one left.
        fs::remove(Path(c.out));
    }
    // The refusal has to help: it names what the container does hold, the option that selects it,
    // and the container that takes the rest.
    const ToolRun wrong = Run("video clip.mp4 out.webm --codec libx264");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.errors.find("out.webm: its container cannot hold libx264 video; it holds libvpx-vp9 (--codec "
                                "libvpx-vp9), or use .mkv, which holds any"),
              std::string::npos)
        << wrong.errors;
}

TEST_F(ToolTest, VideoKeepsTheTitleDateLanguagesChaptersAndSubtitles) {
    // As a phone or an editor writes a clip: a title, the shooting date,
    // two languages of sound, subtitles and chapters.
    std::ofstream(Path("words.srt")) << "1\n00:00:00,000 --> 00:00:00,400\nHello\n";
    // Times are in thousandths of a second: the chapters run from 0 to 300 and from 300 to 600,
    // which fills the clip of 0.6 s.
    std::ofstream(Path("chapters.txt")) << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=300\ntitle=Opening\n"
                                           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=300\nEND=600\ntitle=Ending\n";
    // The inputs are numbered in the order given: 0 the pictures, 1 and 2 the sounds, 3 the
    // subtitles and 4 the chapter file. `-map_metadata 4` and `-map_chapters 4` depend on that, so
    // an input added in the middle shifts them.
    ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc2=size=160x120:rate=25:duration=0.6 -f lavfi -i sine=duration=0.6 "
                    "-f lavfi -i sine=frequency=300:duration=0.6 -i words.srt -i chapters.txt -map 0 -map 1 -map 2 -map 3 "
                    "-map_metadata 4 -map_chapters 4 -c:v libx264 -c:a aac -c:s srt -metadata title=Holiday "
                    "-metadata creation_time=2024-05-01T10:00:00Z -metadata:s:a:0 language=eng -metadata:s:a:1 "
                    "language=fra -metadata:s:s:0 language=deu phone.mkv")
                  .exitCode,
              0);
    const std::string kept = "format_tags=title,creation_time:stream_tags=language:chapter_tags=title";
    const std::string source = Probe(*this, "phone.mkv", kept);
    // Makes sure the clip has its title before the outputs are asked to have kept it.
    ASSERT_NE(source.find("Holiday"), std::string::npos) << source;
    for (const char* out : {"out.mkv", "out.mp4"}) {
        const ToolRun run = Run(std::string("video phone.mkv ") + out);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const std::string made = Probe(*this, out, kept);
        for (const char* word : {"Holiday", "2024-05-01T10:00:00", "eng", "fra", "Opening", "Ending"}) {
            EXPECT_NE(made.find(word), std::string::npos) << out << " keeps " << word << ": " << made;
        }
        // MP4 holds no SubRip: its text comes as MP4's own subtitles.
        const bool mkv = std::string(out) == "out.mkv";
        // Matroska takes the subtitles as they are, while in MP4 they have to appear under another
        // codec, so the expected name depends on the container.
        EXPECT_NE(Probe(*this, out, "stream=codec_name").find(mkv ? "subrip" : "mov_text"), std::string::npos) << out;
        EXPECT_NE(made.find("deu"), std::string::npos) << out;
        // Reads the subtitles back as text, since a listed stream could still be empty.
        EXPECT_NE(Shell(std::string("ffmpeg -v error -i ") + out + " -map 0:s -f srt -").output.size(), 0u) << out;
    }
}

// Each kind of stream's start in seconds as ffprobe reads it (an MPEG-TS
// lists its streams once more in its program: the same times).
std::map<std::string, double> StartTimes(ToolTest& test, const std::string& file) {
    std::map<std::string, double> starts;
    std::istringstream lines(Probe(test, file, "stream=codec_type,start_time"));
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        // "video,1.48" becomes starts["video"] = 1.48. Lines without a comma or with nothing after
        // it are passed over. A kind listed twice overwrites its first entry, so two streams of
        // one kind would show just the last.
        if (comma != std::string::npos && comma + 1 < line.size()) starts[line.substr(0, comma)] = std::stod(line.substr(comma + 1));
    }
    return starts;
}

TEST_F(ToolTest, VideoStartsWhereItsContainerPlaysFromWithTheSoundInStep) {
    // AAC's first packet primes the decoder at a time before zero, which
    // Matroska and MPEG-TS cannot hold; a broadcast's streams start late,
    // which a broadcast's own container keeps and a file starts at zero.
    MakeClip(*this, "clip.mp4", "160x120");
    // The same clip in MPEG-TS stands in for a broadcast; its streams begin later than zero.
    MakeClip(*this, "clip.ts", "160x120");
    const struct {
        const char *in, *out;
        // True where a transport stream goes into a file container and has to be moved to zero.
        // False where the starts must stay as they were in the source.
        bool fromZero;
    } cases[] = {{"clip.mp4", "out.mp4", false}, {"clip.mp4", "out.mkv", false}, {"clip.mp4", "out.mov", false},
                 {"clip.ts", "out.ts", false},   {"clip.ts", "out.mkv", true},   {"clip.ts", "out.mp4", true}};
    for (const auto& c : cases) {
        const std::string name = std::string(c.in) + " to " + c.out;
        const ToolRun run = Run(std::string("video ") + c.in + " " + c.out + " --look old");
        ASSERT_EQ(run.exitCode, 0) << name << ": " << run.errors;
        const std::map<std::string, double> source = StartTimes(*this, c.in), made = StartTimes(*this, c.out);
        // Both sound and picture must be there, or `at` below would throw and the distance between
        // them would mean nothing.
        ASSERT_EQ(source.size(), 2u) << name;
        ASSERT_EQ(made.size(), 2u) << name;
        if (!c.fromZero) {
            for (const auto& [type, start] : source) {
                // Within a millisecond, the finest some containers' times hold.
                EXPECT_NEAR(made.at(type), start, 0.001) << name << ": the " << type << " starts where it started";
            }
        } else {
            // Whichever stream starts first must be at zero. Were the pictures at 1.48 and the
            // sound at 1.40, they should come out at 0.08 and 0: moved together, with the 0.08
            // between them kept. Moving each to zero on its own would pass this line but not the
            // next check.
            EXPECT_NEAR(std::min(made.at("audio"), made.at("video")), 0.0, 0.001) << name << ": starts at zero";
            // The sound as far from the pictures as it was, to the muxers'
            // rounding of the first frame's reordering delay.
            EXPECT_NEAR(made.at("video") - made.at("audio"), source.at("video") - source.at("audio"), 0.02) << name;
        }
        // out.mkv and out.mp4 are written again by later rows, which must not find the earlier
        // file.
        fs::remove(Path(c.out));
    }
}

TEST_F(ToolTest, VideoNeverOverwritesItsInputOrAReadOnlyFile) {
    MakeClip(*this, "clip.mp4", "64x48");
    fs::create_directories(Path("sub"));
    // The link's target is relative to the link's own folder, so it points at the clip beside it.
    fs::create_symlink("clip.mp4", Path("link.mp4"));
    // A hard link is the same file under a second name, and no comparison or resolving of paths
    // reveals that; the tool has to compare the files themselves.
    fs::create_hard_link(Path("clip.mp4"), Path("hard.mp4"));
    fs::copy_file(Path("clip.mp4"), Path("locked.mp4"));
    // The tool writes to the output's name with .part added and renames it at the end. With
    // take.mp4 as output, that temporary is this very input, which would be overwritten before it
    // was read.
    fs::copy_file(Path("clip.mp4"), Path("take.mp4.part"));
    fs::permissions(Path("locked.mp4"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Both contents are kept in memory, so the checks compare bytes and would notice a file
    // replaced by one of the same size.
    const auto original = ReadBytes(Path("clip.mp4"));
    const auto locked = ReadBytes(Path("locked.mp4"));
    const struct {
        const char* command;
        const char* message;
    } cases[] = {{"video clip.mp4 clip.mp4", "clip.mp4: is the input file itself"},
                 {"video clip.mp4 ./sub/../clip.mp4", "./sub/../clip.mp4: is the input file itself"},
                 {"video link.mp4 clip.mp4", "clip.mp4: is the input file itself"},
                 {"video clip.mp4 hard.mp4", "hard.mp4: is the input file itself"},
                 {"video take.mp4.part take.mp4", "take.mp4: its temporary take.mp4.part is the input file"},
                 {"video clip.mp4 locked.mp4", "locked.mp4: is read-only"}};
    for (const auto& c : cases) {
        const ToolRun run = Run(c.command);
        EXPECT_EQ(run.exitCode, 1) << c.command;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
        // take.mp4.part began as a copy of the clip, so one original serves for both files.
        for (const char* kept : {"clip.mp4", "take.mp4.part"}) {
            EXPECT_TRUE(ReadBytes(Path(kept)) == original) << c.command << ": " << kept << " is unchanged";
        }
        EXPECT_TRUE(ReadBytes(Path("locked.mp4")) == locked) << c.command;
    }
    // The refusals must not go too far: an output that is a file of its own is still written from
    // the same input.
    EXPECT_EQ(Run("video clip.mp4 other.mp4 --look old").exitCode, 0) << "another file is written";
}

TEST_F(ToolTest, AStoppedRunRemovesItsTemporariesAndEndsByTheSignal) {
    const RgbImage picture = NoisePicture(1920, 1080, 8);
    WritePngRgb(Path("big.png"), picture);
    // Runs that cannot end before the signal, however slow the machine: a
    // preview of the most frames, and a video read from a live stream that
    // never ends (ffmpeg writing MPEG-TS into a pipe until the tool stops).
    ASSERT_EQ(Shell("mkfifo live.ts").exitCode, 0);
    const std::string tool = frontend::ShellWord(NITRATE_TOOL_PATH);
    // The trailing & runs ffmpeg beside the tool, and its process number is kept in `feeder`. The
    // preview has no such part, so `feeder` stays unset there and the shell skips the clean-up for
    // it.
    const std::string live = "ffmpeg -v quiet -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine -c:v libx264 "
                             "-c:a aac -f mpegts live.ts & feeder=$!; ";
    const struct {
        // `writing` is a pattern the shell expands in its ls, as the preview's part files have
        // names of their own. `before` is run ahead of the tool in the same shell.
        std::string before, command, writing;
        const char* signal;
    } stops[] = {{"", tool + " preview big.png --frames " + std::string("10000") + " --outputs frames --out out",
                  "out/*.part", "INT"},
                 {live, tool + " video live.ts stopped.mkv --codec ffv1", "stopped.mkv.part", "TERM"}};
    // The loop looks up to 3000 times, 0.01 s apart, so about 30 s at least, and prints "writing"
    // once a part file is there. A shell without job control starts background commands with
    // SIGINT ignored, so the tool must set its own handling for INT to work at all.
    for (const auto& [before, command, writing, signal] : stops) {
        // Stopped once it has begun writing, which it says it has; the
        // feeder, if any, ends with the pipe and is waited for.
        const ToolRun run = Shell(before + command + " & pid=$!; for i in $(seq 3000); do ls " + writing +
                                  " >/dev/null 2>&1 && echo writing && break; sleep 0.01; done; kill -" + signal +
                                  " $pid; wait $pid; echo $?; [ -z \"$feeder\" ] || { kill $feeder; wait $feeder; } "
                                  "2>/dev/null; true");
        const std::string status(run.output.begin(), run.output.end());
        // A shell reports a process ended by a signal as 128 plus its number: 130 for INT, which
        // is 2, and 143 for TERM, which is 15. Without the "writing" line the signal came before
        // there was anything to clean up, and the test fails rather than pass for nothing.
        EXPECT_EQ(status, std::string("writing\n") + (std::string(signal) == "INT" ? "130\n" : "143\n"))
            << command << ": " << run.errors;
        for (const char* folder : {"out", "."}) {
            // The video run has no "out" folder, and the preview may have removed its own, so a
            // missing folder is fine.
            if (!fs::exists(Path(folder))) continue;
            for (const auto& entry : fs::directory_iterator(Path(folder))) {
                EXPECT_NE(entry.path().extension(), ".part") << entry.path();
            }
        }
    }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature and GCC through __SANITIZE_ADDRESS__ below. The conditions
// are nested because a preprocessor without __has_feature could not parse the call, even behind a
// false &&.
#define NITRATE_TOOL_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// Should both conditions hold, defining the macro again with the same value is allowed.
#define NITRATE_TOOL_UNDER_ASAN 1
#endif

TEST_F(ToolTest, UnderMemoryLimitsEveryCommandSucceedsOrSaysSoInOneLine) {
#ifdef NITRATE_TOOL_UNDER_ASAN
    // GTEST_SKIP returns from the test, so nothing below runs in such a build.
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
#endif
    // The big inputs are made before any limit is set, so ffmpeg itself is not held to it.
    ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc2=size=8000x8000 -frames 1 big.png && ffmpeg -v error -f lavfi "
                    "-i testsrc2=size=4000x3000:rate=25:duration=0.12 -c:v libx264 -preset ultrafast big.mp4")
                  .exitCode,
              0);
    // The spaces let the path be joined directly behind the limit's command and in front of the
    // tool's arguments.
    const std::string tool = " " + frontend::ShellWord(NITRATE_TOOL_PATH) + " ";
    // Accepts either a refusal up front, with the estimate, or memory that ran out on the way.
    // Both must name the run's budget and whether it is half or most of what holds it.
    const std::regex kMemoryRefusal(
        R"((needs about [0-9.]+ [MG]B of memory, more than|ran out of memory).* the [0-9.]+ [MG]B this run may take \((half|most) of )");
    // The contact sheet alone: writing 8000x8000 PNG frames would only take time.
    const std::string commands[] = {tool + "preview big.png --frames 2 --outputs sheet --out out",
                                    "head -c 72000000 /dev/zero | LIMIT" + tool + "filter --size 4000x3000 >/dev/null",
                                    tool + "video big.mp4 out.mp4", tool + "video big.mp4 out.mkv --codec ffv1"};
    for (const int megabytes : {300, 600, 1000, 2000}) {
        // Shifting by 20 turns megabytes into bytes within int: 2000 << 20 is 2097152000, just
        // below the limit of 2147483647. From 2048 on it would need a wider type.
        const std::string limit = "prlimit --as=" + std::to_string(megabytes << 20);
        // Copied for each round, as the marker is replaced in it and the next limit needs it
        // untouched.
        for (std::string command : commands) {
            const size_t at = command.find("LIMIT");
            // Without a marker the limit goes in front of the whole command. Otherwise it takes
            // the place of the 5 letters of LIMIT.
            command = at == std::string::npos ? limit + command : command.replace(at, 5, limit);
            const ToolRun run = Shell(command);
            const std::string what = std::to_string(megabytes) + " MB: " + command + ": " + run.errors;
            // Success is fine at any of the limits, and which commands fit is left open. Just a
            // failure has to meet the rules below.
            if (run.exitCode != 0) {
                EXPECT_EQ(run.exitCode, 1) << what;
                // The shared memory rule's words, with what holds the budget.
                EXPECT_TRUE(std::regex_search(run.errors, kMemoryRefusal)) << what;
                EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << what;
            }
            for (const char* folder : {".", "out"}) {
                if (!fs::exists(Path(folder))) continue;
                for (const auto& entry : fs::directory_iterator(Path(folder))) {
                    EXPECT_NE(entry.path().extension(), ".part") << what;
                }
            }
            // Outputs are cleared after each command, so neither a finished file nor a part is
            // carried into the next round. Removing what is not there is no error.
            fs::remove_all(Path("out"));
            fs::remove(Path("out.mp4"));
            fs::remove(Path("out.mkv"));
        }
    }
}

TEST_F(ToolTest, TheWebpIsScaledDownForThePixelBudgetAndSaysSo) {
    const RgbImage square = NoisePicture(2000, 2000, 9);
    WritePngRgb(Path("square.png"), square);
    // 70 frames of 4 million pixels: more than the 256 million the
    // animation keeps to, though no side is beyond what WebP takes.
    const ToolRun run = Run("preview square.png --frames 70 --outputs webp --out out");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("scaled down by 2: the animation is kept below 256 million pixels"), std::string::npos)
        << run.errors;
    EXPECT_FALSE(fs::exists(Path("out/frame-0001.png"))) << "only the WebP was asked for";
}

TEST_F(ToolTest, AFullDiskIsNamedAndLeavesNoPart) {
    // Files may grow to 20 kB only, the signal for that ignored: writing
    // fails as on a full disk.
    fs::create_directories(Path("kept"));
    // One folder is there beforehand, and the other needs two levels made by the run; the clean-up
    // differs between them.
    for (const char* out : {"kept", "new/out"}) {
        const ToolRun run =
            Shell("ulimit -f 20; trap '' XFSZ; " + frontend::ShellWord(NITRATE_TOOL_PATH) + " preview --frames 2 --out " + out);
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        EXPECT_NE(run.errors.find("cannot write (File too large)"), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
    }
    // The folder that was there stays, without a part; those the run made go.
    ASSERT_TRUE(fs::is_directory(Path("kept")));
    for (const auto& entry : fs::directory_iterator(Path("kept"))) EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    // "new" itself must be gone, not just "new/out": the run has to remember each level it
    // created.
    EXPECT_FALSE(fs::exists(Path("new")));
}

TEST_F(ToolTest, FilterRefusesToWriteFramesToATerminal) {
    // script(1) runs the tool with a terminal as its standard output; what
    // the tool writes there comes out on script's.
    const ToolRun run =
        Shell("script -qec " + frontend::ShellWord(frontend::ShellWord(NITRATE_TOOL_PATH) + " filter --size 16x8") +
              " /dev/null");
    // The tool's path is quoted once for the inner shell, and the whole command once more so that
    // script gets it as one word. The terminal carries both output streams, so the message is
    // looked for in script's standard output.
    const std::string shown(run.output.begin(), run.output.end());
    EXPECT_NE(shown.find("standard output is a terminal"), std::string::npos) << shown;
}

TEST_F(ToolTest, VersionHelpAndLooksAnswer) {
    const ToolRun version = Run("--version");
    EXPECT_EQ(version.exitCode, 0);
    // Compared whole, line break included, so the version has to be changed here along with the
    // tool's.
    EXPECT_EQ(std::string(version.output.begin(), version.output.end()), "nitrate 1.0.0\n");
    const ToolRun help = Run("help preview");
    EXPECT_EQ(help.exitCode, 0);
    const std::string text(help.output.begin(), help.output.end());
    // The help goes to standard output, unlike the reports and errors, which the other tests read
    // from standard error.
    EXPECT_NE(text.find("Usage: nitrate preview"), std::string::npos) << text;
    EXPECT_NE(text.find("--redraws"), std::string::npos);
    EXPECT_NE(text.find("composited onto black"), std::string::npos);
    const ToolRun looks = Run("looks");
    EXPECT_NE(std::string(looks.output.begin(), looks.output.end()).find("s,6,9,4,500,600,0"), std::string::npos);
}

TEST_F(ToolTest, EachCommandListsTheToolsSettingsFromTheTable) {
    for (const char* command : {"preview", "filter", "video"}) {
        const ToolRun help = Run(std::string("help ") + command);
        ASSERT_EQ(help.exitCode, 0) << command;
        const std::string text(help.output.begin(), help.output.end());
        for (const frontend::Setting& setting : frontend::SettingTable()) {
            // Flags and rates concern how a preview is drawn and written, so `filter` and `video`
            // must not offer them even when the table marks them for the tool.
            const bool previewOnly =
                setting.kind == frontend::SettingKind::Flag || setting.kind == frontend::SettingKind::Rate;
            const bool listed =
                (setting.hosts & frontend::kToolHost) != 0 && (!previewOnly || std::string(command) == "preview");
            // The space after the name keeps a setting from being found inside a longer one that
            // begins with the same letters.
            const size_t at = text.find("--" + setting.name + " ");
            // Works in both directions: a setting missing from the help fails, and so does one
            // listed under a command that does not take it.
            EXPECT_EQ(at != std::string::npos, listed) << command << " --" << setting.name;
            if (listed) {
                // The search starts at the option's own place, so the same words in an earlier
                // entry do not count.
                EXPECT_NE(text.find(setting.help, at), std::string::npos) << command << ": " << setting.help;
            }
        }
    }
}

}  // namespace
}  // namespace nitrate::tool
