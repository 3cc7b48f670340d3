// The shared layer's checks and the resolver that combines looks, set
// commands and single values, as every one of our hosts uses them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect/specks.h"
#include "frontend/settings/checks.h"
#include "frontend/settings/setting_kinds.h"
#include "frontend/settings/settings.h"
#include "shell/plugin.h"

namespace nitrate::frontend {
namespace {

TEST(Seed, TakesDecimalDigitsOnlyAndNeverOneThatStandsStill) {
    const struct {
        const char* text;
        uint32_t seed;  // 0: refused
        const char* problem;
    } cases[] = {{"1", 1, ""},
                 {"01", 1, ""},
                 {"4294967295", 4294967295u, ""},
                 {"1630217318", 1630217318u, ""},
                 {"0", 0, "must not be 0: the generator would stand still"},
                 {"00", 0, "must not be 0:"},
                 {"1630217319", 0, "must not be 1630217319:"},
                 {"+0", 0, "is not a seed"},
                 {" 0", 0, "is not a seed"},
                 {"0 ", 0, "is not a seed"},
                 {"+1630217319", 0, "is not a seed"},
                 {"0x612b2467", 0, "is not a seed"},
                 {"-5", 0, "is not a seed"},
                 {"2.5", 0, "is not a seed"},
                 {"1e20", 0, "is not a seed"},
                 {"4294967296", 0, "is not a seed"},
                 {"", 0, "is not a seed"}};
    for (auto c : cases) {
        const Checked<uint32_t> seed = ParseSeed(c.text);
        EXPECT_EQ(seed.value_or(0), c.seed) << '"' << c.text << '"';
        EXPECT_NE(seed.problem().find(c.problem), std::string::npos) << seed.problem();
        if (seed) {
            EXPECT_FALSE(SeedStandsStill(*seed));
        }
    }
}

TEST(Vignette, TakesFiniteNumbersFromZeroToOne) {
    const Setting& row = *FindSetting("vignette");
    for (const char* good : {"0", "1", "0.35", ".5", "1.", "0.000"}) EXPECT_TRUE(ReadSetting(row, good)) << good;
    for (const char* bad : {"nan", "NaN", "-nan", "inf", "-0.1", "1.5", "1e0", "0x1", "", ".", "0.5.", " 0.5"}) {
        const Checked<SettingValue> vignette = ReadSetting(row, bad);
        EXPECT_FALSE(vignette) << bad;
        EXPECT_NE(vignette.problem().find("is not a vignette: a number from 0 to 1"), std::string::npos);
    }
}

TEST(SetValues, OneValueIsAWholeNumberWithinThirtyTwoBits) {
    for (auto [text, value] : {std::pair{"3", 3}, std::pair{"-1", -1}, std::pair{"2147483647", INT32_MAX},
                               std::pair{"-2147483648", INT32_MIN}, std::pair{"0", 0}}) {
        EXPECT_EQ(ParseSetValue(kWeave, text).value_or(99), value) << text;
    }
    for (const char* bad : {"2.7", "1e", "", "-", "+3", " 3", "2147483648", "-2147483649", "3a"}) {
        EXPECT_FALSE(ParseSetValue(kSprite, bad)) << bad;
    }
    EXPECT_NE(ParseSetValue(kSprite, "99999999999").problem().find("out of range for the sprite"), std::string::npos);
    EXPECT_NE(ParseSetValue(kGrain, "2.7").problem().find("\"2.7\" is not a grain value"), std::string::npos);
    // A video host's slider: its fraction of the useful range, rounded.
    const auto slider = [](const char* name, double fraction) {
        const auto value = ValueOfFraction(*FindSetting(name), fraction);
        return value ? std::optional<int32_t>(std::get<int32_t>(*value)) : std::nullopt;
    };
    EXPECT_EQ(slider("grain", 0.5), 8);
    // Between whole values, the nearest: grain's 16 at 0.3 is 4.8.
    EXPECT_EQ(slider("grain", 0.3), 5);
    EXPECT_EQ(slider("weave", 0.27), 3);
    EXPECT_EQ(slider("flicker", 0.9), 7);
    EXPECT_EQ(slider("specks", 0.0011), 1);
    EXPECT_EQ(slider("scratches", 2.0), 800);
    EXPECT_EQ(slider("weave", -1.0), 0);
    EXPECT_FALSE(slider("weave", std::nan("")));
    EXPECT_DOUBLE_EQ(FractionOf(*FindSetting("specks"), int32_t{150}), 0.1875);
    EXPECT_EQ(std::get<double>(*ValueOfFraction(*FindSetting("film-rate"), 0.2)), 24.0);
    EXPECT_EQ(std::get<double>(*ValueOfFraction(*FindSetting("film-rate"), 0.0)), 1.0);
    EXPECT_EQ(std::get<double>(*ValueOfFraction(*FindSetting("vignette"), 0.35)), 0.35);
}

TEST(PictureSize, TheLimitsAreTheEffectsOwn) {
    // The edge table covers exactly the sides the message names.
    EXPECT_EQ(SupportedSizes(), "6x6 up to 32641 on a side");
    for (auto [width, height] : {std::pair{6, 6}, std::pair{32641, 6}, std::pair{6, 32641}, std::pair{640, 480}}) {
        EdgeTable edges;
        EXPECT_TRUE(BuildEdgeTable(edges, width, height)) << width << "x" << height;
        EXPECT_FALSE(PictureSizeProblem(width, height)) << width << "x" << height;
    }
    for (auto [width, height] : {std::pair{5, 6}, std::pair{6, 5}, std::pair{32642, 6}, std::pair{6, 32642},
                                 std::pair{0, 0}, std::pair{-640, 480}}) {
        const auto problem = PictureSizeProblem(width, height);
        ASSERT_TRUE(problem) << width << "x" << height;
        EXPECT_NE(problem->find("outside what the effect supports (6x6 up to 32641 on a side)"), std::string::npos);
    }
    EdgeTable edges;
    EXPECT_FALSE(BuildEdgeTable(edges, 32642, 6));
}

TEST(PictureSize, APictureMustFitTheBuildsPointers) {
    // The 32-bit build's 2^31 - 1 bytes: at most 21930 rows of 32641 pixels.
    constexpr uint64_t kThirtyTwoBits = (uint64_t{1} << 31) - 1;
    EXPECT_TRUE(PictureFits(ScreenGeometry{32641, 21930}, kThirtyTwoBits));
    EXPECT_FALSE(PictureFits(ScreenGeometry{32641, 21931}, kThirtyTwoBits));
    EXPECT_TRUE(PictureFits(ScreenGeometry{32641, 32641}, uint64_t{1} << 62));
    EXPECT_FALSE(PictureFits(ScreenGeometry{-1, 6}, uint64_t{1} << 62));
    // The rule the plug-in and our hosts use is this one at this build's limit.
    EXPECT_EQ(ScreenUsable(ScreenGeometry{32641, 21931}), PictureFits(ScreenGeometry{32641, 21931}, kLargestPictureBytes));
    EXPECT_EQ(kLargestPictureBytes, static_cast<uint64_t>(PTRDIFF_MAX));
}

TEST(SpeckSheetSize, CellsMustSplitTheWidth) {
    EXPECT_FALSE(SheetSizeProblem(64, 16, 4));
    EXPECT_NE(SheetSizeProblem(64, 16, 3)->find("a sheet 64 pixels wide cannot hold 3 cells"), std::string::npos);
    EXPECT_TRUE(SheetSizeProblem(64, 16, 0));
    EXPECT_NE(SheetSizeProblem(20000, 20000, 2)->find("too large for speck sprites"), std::string::npos);
    EXPECT_FALSE(ParseCells("0"));
    EXPECT_FALSE(ParseCells("1.5"));
    EXPECT_EQ(ParseCells("8").value_or(0), 8);
}

struct ResolveCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> choices;
    const char* setCommand;
    const char* tone;
    double vignette;
};

class Resolving : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(Resolving, ValuesWinOverTheSetCommandOverTheLook) {
    const ResolveCase& c = GetParam();
    Choices choices;
    for (auto [name, text] : c.choices) ASSERT_FALSE(Choose(choices, name, text)) << name << "=" << text;
    const EffectSettings settings = Resolve(choices);
    EXPECT_EQ(FormatSetCommand(settings.values), c.setCommand);
    EXPECT_EQ(settings.tone.name, c.tone);
    EXPECT_EQ(settings.vignette, c.vignette);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, Resolving,
    ::testing::Values(
        ResolveCase{"Nothing", {}, "s,3,2,1,100,150,5", "sepia", 0.35},
        ResolveCase{"ALook", {{"look", "old"}}, "s,4,5,2,250,300,0", "sepia", 0.5},
        // Alone, a set command is the plug-in's own picture.
        ResolveCase{"ASetCommand", {{"set", "s 1 2 3 4 5 6"}}, "s,1,2,3,4,5,6", "none", 0.0},
        ResolveCase{"ASetCommandAndALook", {{"set", "s,1,2,3,4,5,6"}, {"look", "ancient"}}, "s,1,2,3,4,5,6", "mono", 0.6},
        ResolveCase{"ALookAndAValue", {{"look", "old"}, {"weave", "3"}}, "s,3,5,2,250,300,0", "sepia", 0.5},
        ResolveCase{"AValueBeforeTheLook", {{"weave", "3"}, {"look", "old"}}, "s,3,5,2,250,300,0", "sepia", 0.5},
        ResolveCase{"ValuesOverASetCommand", {{"set", "s 1 2 3 4 5 6"}, {"grain", "9"}, {"sprite", "-7"}},
                    "s,1,9,3,4,5,-7", "none", 0.0},
        ResolveCase{"AValueAlone", {{"specks", "0"}}, "s,3,2,1,100,0,5", "sepia", 0.35},
        ResolveCase{"ToneAndVignetteOverTheLook", {{"look", "ancient"}, {"tone", "sepia"}, {"vignette", "0"}},
                    "s,6,9,4,500,600,0", "sepia", 0.0},
        ResolveCase{"AToneWithASetCommand", {{"set", "s,1,1,1,1,1,1"}, {"tone", "mono"}}, "s,1,1,1,1,1,1", "mono", 0.0}),
    [](const ::testing::TestParamInfo<ResolveCase>& param) { return std::string(param.param.name); });

TEST(Choose, RefusesWithTheSharedMessageAndKeepsTheChoices) {
    Choices choices;
    ASSERT_FALSE(Choose(choices, "seed", "7"));
    ASSERT_FALSE(Choose(choices, "weave", "5"));
    const struct {
        const char* name;
        const char* text;
        const char* problem;
    } refusals[] = {{"seed", "0", "would stand still"},
                    {"weave", "x", "is not a weave value"},
                    {"look", "shiny", "no look named \"shiny\" (looks: fresh, worn, classic, old, ancient)"},
                    {"set", "S,1,2,3,4,5,6", "is not a set command"},
                    {"tone", "purple", "is not a tone"},
                    {"scale", "33", "is not a scale: auto or a number from 0.25 to 32"},
                    {"vignette", "nan", "is not a vignette"},
                    {"every-draw", "yes", "is not a start-up flag"},
                    {"sharpness", "1", "no setting named \"sharpness\""}};
    for (auto r : refusals) {
        const auto problem = Choose(choices, r.name, r.text);
        ASSERT_TRUE(problem) << r.name;
        EXPECT_NE(problem->find(r.problem), std::string::npos) << *problem;
    }
    EXPECT_EQ(*choices.Chosen<uint32_t>("seed"), 7u);
    EXPECT_EQ(*choices.Chosen<int32_t>("weave"), 5);
    EXPECT_TRUE(ChosenLook(choices).empty());
}

TEST(PreviewCommand, FileNamesStayFileNamesAndQuotedTextsStayWhole) {
    Choices choices;
    ASSERT_FALSE(Choose(choices, "look", "old"));
    ASSERT_FALSE(Choose(choices, "tone", "#A0522D"));
    EXPECT_EQ(PreviewCommand(choices, "-shot.png", "-specks.png", 4),
              "nitrate preview ./-shot.png --look old --tone '#A0522D' --scale auto --seed 1 "
              "--speck-sheet ./-specks.png --cells 4");
    EXPECT_EQ(PreviewCommand(choices, "my shot's.png"),
              "nitrate preview 'my shot'\\''s.png' --look old --tone '#A0522D' --scale auto --seed 1");
}

// A command line's numbers read back as the very numbers chosen: at scale
// 2.16666665 a weave of 3 scales to 6 (6.49999995), where the scale
// written to six places (2.166667) would make 7.
TEST(PreviewCommand, NumbersReadBackAsTheNumbersChosen) {
    for (const char* scale : {"2.16666665", "21.74836512", "1.0000001", "0.25", "32"}) {
        for (const char* vignette : {"0.12345678901", ".0000000000000000000000000000001", "1"}) {
            Choices choices;
            ASSERT_FALSE(Choose(choices, "set", "s,3,2,1,100,150,5"));
            ASSERT_FALSE(Choose(choices, "scale", scale));
            ASSERT_FALSE(Choose(choices, "vignette", vignette));
            const std::string line = PreviewCommand(choices, "shot.png");
            Choices again;
            const auto option = [&](const std::string& name) {
                const size_t at = line.find("--" + name + " ");
                EXPECT_NE(at, std::string::npos) << line;
                const size_t from = at + name.size() + 3;
                return line.substr(from, line.find(' ', from) - from);
            };
            ASSERT_FALSE(Choose(again, "scale", option("scale"))) << line;
            ASSERT_FALSE(Choose(again, "vignette", option("vignette"))) << line;
            EXPECT_EQ(again.Chosen<Scale>("scale")->factor, choices.Chosen<Scale>("scale")->factor) << line;
            EXPECT_EQ(*again.Chosen<double>("vignette"), *choices.Chosen<double>("vignette")) << line;
        }
    }
    Choices choices;
    ASSERT_FALSE(Choose(choices, "scale", "2.16666665"));
    Choices written;
    ASSERT_FALSE(Choose(written, "scale", ScaleName(*choices.Chosen<Scale>("scale"))));
    const SetValues values{3, 2, 1, 100, 150, 5};
    EXPECT_EQ(ScaledValues(values, written.Chosen<Scale>("scale")->factor)[kWeave], 6);
}

}  // namespace
}  // namespace nitrate::frontend
