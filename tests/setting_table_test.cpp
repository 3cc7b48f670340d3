// The table of settings every host lists from, and the edit model: a
// choice is unmade, made or refused, a refusal changes nothing, a made one
// stays made, and forgetting it gives the picked look's value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/settings/checks.h"
#include "frontend/settings/looks.h"
#include "frontend/settings/setting_kinds.h"
#include "frontend/settings/setting_table.h"
#include "frontend/settings/settings.h"
#include "shell/set_command.h"

namespace nitrate::frontend {
namespace {

// Doubles are compared exactly and the tone curve byte by byte, so settings count as the same only
// if no rounding crept in. The curve is compared even when the tone is off in both.
bool SameSettings(const EffectSettings& a, const EffectSettings& b) {
    return a.values == b.values && a.everyDraw == b.everyDraw && a.seed == b.seed &&
           a.scale.automatic == b.scale.automatic && a.scale.factor == b.scale.factor && a.tone.on == b.tone.on &&
           std::memcmp(&a.tone.curve, &b.tone.curve, sizeof a.tone.curve) == 0 && a.vignette == b.vignette;
}

// A number as a user types it: whole where it is whole.
std::string Text(double value) {
    // The cast goes through int64_t because the limits and the values just beyond them, such as
    // 2147483648, do not fit in 32 bits.
    return value == std::floor(value) ? std::to_string(static_cast<int64_t>(value)) : PlainDecimal(value);
}

TEST(SettingTable, EveryRowIsNamedOnceWithHelpAndADefaultItsOwnCheckTakes) {
    std::set<std::string> names;
    for (const Setting& setting : SettingTable()) {
        EXPECT_TRUE(names.insert(setting.name).second) << setting.name << " twice";
        EXPECT_EQ(FindSetting(setting.name), &setting);
        EXPECT_FALSE(setting.help.empty()) << setting.name;
        EXPECT_NE(setting.hosts, 0u) << setting.name;
        EXPECT_LE(setting.least, setting.usefulLeast) << setting.name;
        EXPECT_LE(setting.usefulLeast, setting.usefulMost) << setting.name;
        EXPECT_LE(setting.usefulMost, setting.most) << setting.name;
        // OBS keeps a default for every number it shows as a slider.
        const bool number = setting.kind == SettingKind::SetValue || setting.kind == SettingKind::Decimal ||
                            setting.kind == SettingKind::FilmRate || setting.kind == SettingKind::Seed;
        if (number && (setting.hosts & kObsHost) != 0) {
            EXPECT_TRUE(setting.fromLook || !setting.defaultText.empty())
                << setting.name << ": a number with neither the look's value nor a default of its own";
        }
        if (!IsEffectChoice(setting)) continue;
        EXPECT_EQ(setting.kind == SettingKind::Flag, setting.valueName.empty()) << setting.name;
        if (!setting.defaultText.empty()) {
            Choices choices;
            EXPECT_FALSE(Choose(choices, setting.name, setting.defaultText)) << setting.name;
            EXPECT_TRUE(SameSettings(Resolve(choices), Resolve(Choices{}))) << setting.name << ": its default is the default";
        }
    }
    EXPECT_EQ(FindSetting("sharpness"), nullptr);
    for (const char* name : {"look", "set", "weave", "sprite", "tone", "vignette", "scale", "seed", "every-draw",
                             "film-rate", "speck-sheet", "cells", "tick-rate", "draw-rate"}) {
        EXPECT_NE(FindSetting(name), nullptr) << name;
    }
}

// The filter's parameters are numbered 0 up without a gap, each a row the
// filter hosts, and every row it hosts has its number.
TEST(SettingTable, FilterRowsHaveEachTheirOwnParameterNumber) {
    std::set<int> numbers;
    for (const Setting& setting : SettingTable()) {
        EXPECT_EQ(setting.parameter >= 0, (setting.hosts & kFilterHost) != 0) << setting.name;
        if (setting.parameter >= 0) {
            EXPECT_TRUE(numbers.insert(setting.parameter).second) << setting.name;
        }
    }
    // An empty set has no first element to read, so the test stops here if no row has a number.
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(*numbers.begin(), 0);
    // Distinct numbers that start at 0 have no gap exactly when the largest is one less than their
    // count. For example 0, 1, 3 has three entries but ends in 3, not 2.
    EXPECT_EQ(*numbers.rbegin(), static_cast<int>(numbers.size()) - 1);
}

// Where the page starts other than the tool, and the values its lists
// offer, are ones the row's own check takes; a list offers where it starts.
TEST(SettingTable, ThePagesStartsAndSuggestedValuesAreTaken) {
    for (const Setting& setting : SettingTable()) {
        std::vector<std::string> texts;
        for (std::string_view rest = setting.suggested; !rest.empty();) {
            // The suggestions are one text separated by tabs. On the last piece find returns npos,
            // which is cut to the remaining length, so the piece is taken whole and the rest
            // becomes empty, which ends the loop.
            const size_t tab = std::min(rest.find('\t'), rest.size());
            texts.emplace_back(rest.substr(0, tab));
            rest.remove_prefix(std::min(tab + 1, rest.size()));
        }
        // An empty page default means the page starts where the tool does, so there is nothing to
        // look for in the list.
        if (*setting.pageDefault && !texts.empty()) {
            EXPECT_NE(std::find(texts.begin(), texts.end(), setting.pageDefault), texts.end()) << setting.name;
        }
        if (*setting.pageDefault) texts.emplace_back(setting.pageDefault);
        for (const std::string& text : texts) EXPECT_TRUE(ReadSetting(setting, text)) << setting.name << " " << text;
    }
    EXPECT_STREQ(FindSetting("scale")->pageDefault, "1");
    EXPECT_STREQ(FindSetting("cells")->pageDefault, "8");
}

TEST(SettingTable, TheLimitsAreTheChecksLimits) {
    // Each numeric choice takes its least and most and refuses just beyond.
    for (const Setting& setting : SettingTable()) {
        // Equal limits mark a row without a numeric range, so it has no ends to try.
        if (!IsEffectChoice(setting) || setting.least == setting.most) continue;
        if (setting.kind == SettingKind::Flag) continue;
        Choices choices;
        EXPECT_FALSE(Choose(choices, setting.name, Text(setting.least))) << setting.name << " " << setting.least;
        EXPECT_FALSE(Choose(choices, setting.name, Text(setting.most))) << setting.name << " " << setting.most;
        // Whole-number kinds are tried one step beyond the limit, the others a hundredth, so that
        // the text is still well formed and is refused for its size alone.
        const double beyond = setting.kind == SettingKind::SetValue || setting.kind == SettingKind::Seed ? 1 : 0.01;
        EXPECT_TRUE(Choose(choices, setting.name, Text(setting.most + beyond))) << setting.name;
        // The value below the least is tried only if it is not negative; a least of 0, as for the
        // vignette, is left out.
        if (setting.least - beyond >= 0) {
            EXPECT_TRUE(Choose(choices, setting.name, Text(setting.least - beyond))) << setting.name;
        }
        // The help names the limits a user meets.
        if (setting.kind != SettingKind::SetValue) {
            EXPECT_NE(setting.help.find(Text(setting.most)), std::string::npos) << setting.help;
        }
    }
    // The cells limit is also tried on the parser itself: the table's most has to be the largest
    // sheet it accepts, and one more has to fail.
    EXPECT_EQ(ParseCells(Text(FindSetting(kCellsOption)->most)).value_or(0), kMostSheetCells);
    EXPECT_FALSE(ParseCells(Text(FindSetting(kCellsOption)->most + 1)));
}

// Every text a row takes is written back as a text that reads as the same
// value: the command lines and links made from choices make the same
// frames.
TEST(SettingKinds, EveryRowsWrittenValueReadsBackToItself) {
    // One mixed pool serves every row, and each row takes the texts its kind can read. It holds
    // both ends of the integer ranges, a colour in two spellings, a set command with other
    // separators, and very small or long decimals that would show digits lost in writing.
    const std::vector<std::string> texts = {
        "worn", "ancient", "s,1,2,3,4,5,6", "s*-7*2*3*4*5*2147483647", "-2147483648", "0", "1", "7", "65536",
        "240", "sepia", "none", "#A0522D", "a0522d", "0.35", ".0000000000000000000000000000001", "2.16666665",
        "auto", "32", "4294967295", "milliseconds", "seconds", "shot.png"};
    for (const Setting& setting : SettingTable()) {
        int taken = 0;
        for (const std::string& text : texts) {
            const auto value = ReadSetting(setting, text);
            if (!value) continue;
            ++taken;
            const std::string written = WriteSetting(setting, *value);
            const auto again = ReadSetting(setting, written);
            ASSERT_TRUE(again) << setting.name << " " << text << " -> " << written << ": " << again.problem();
            // Writing has to settle after one pass: the first text may change form, but the
            // written one must come back unchanged.
            EXPECT_EQ(WriteSetting(setting, *again), written) << setting.name << " " << text;
            if (!IsEffectChoice(setting)) continue;
            // Equal texts alone would not show a value lost on the way out, so the original and
            // the written text are also resolved and compared as settings.
            Choices read, reread;
            ASSERT_FALSE(Choose(read, setting.name, text));
            ASSERT_FALSE(Choose(reread, setting.name, written));
            EXPECT_TRUE(SameSettings(Resolve(read), Resolve(reread))) << setting.name << " " << text;
        }
        // Without this count a row that refused every text would pass untested.
        EXPECT_GT(taken, 0) << setting.name << " took none of the texts";
    }
}

// Written the way a user types it, in as few digits as read back as the
// very number, small and large; the WebAssembly engines write it so too.
TEST(SettingKinds, APlainDecimalIsTheFewestDigitsThatReadBackAsTheNumber) {
    const std::pair<double, const char*> cases[] = {
        {0.35, "0.35"}, {2, "2"}, {0, "0"}, {0.1 + 0.2, "0.30000000000000004"}, {1e-7, "0.0000001"},
        {123456.5, "123456.5"}, {1e21, "1000000000000000000000"}, {-2.5, "-2.5"}, {2.16666665, "2.16666665"},
        {32, "32"}, {0.025, "0.025"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(PlainDecimal(value), text);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-30, 30);
    for (int i = 0; i < 20000; ++i) {
        const double value = std::pow(10.0, exponent(random));
        const std::string text = PlainDecimal(value);
        const auto back = ParsePlainDecimal(text);
        ASSERT_TRUE(back && *back == value) << text;
    }
}

// The page and the tests compare the messages whole.
TEST(SettingKinds, RefuseWithTheRowsLimitsInTheSharedWords) {
    // The wording depends on the cause: text that is no whole number is told what is wanted, while
    // a whole number that is too large is told the range. For the tone colour, a known tone name
    // such as sepia is told that a colour is needed, while an unknown word gets the list of tones.
    const struct {
        const char* name;
        const char* text;
        const char* problem;
    } cases[] = {
        {"vignette", "nan", "\"nan\" is not a vignette: a number from 0 to 1"},
        {"weave", "x", "\"x\" is not a weave value: a whole number"},
        {"specks", "2147483648", "\"2147483648\" is out of range for the specks: from -2147483648 to 2147483647"},
        {"film-rate", "121", "\"121\" is not a film rate: a number from 1 to 120"},
        {"tick-rate", "241", "\"241\" is not a tick rate: a whole number from 0 to 240"},
        {"cells", "0", "\"0\" is not a number of cells: a whole number from 1 to 65536"},
        {"tone-colour", "sepia", "\"sepia\" is not a colour: RRGGBB"},
        {"tone-colour", "purple", "\"purple\" is not a tone: none, sepia, mono or RRGGBB"},
        {"every-draw", "yes", "\"yes\" is not a start-up flag: 0 or 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadSetting(*FindSetting(c.name), c.text).problem(), c.problem) << c.name;
}

// A second setting of a kind that exists is data: its row reads, refuses
// with its own name and limits, writes, and puts its value where its field
// says, with no code of its own.
TEST(SettingKinds, ARowOfAKindThatExistsNeedsNoCode) {
    // The row is built here and is not in the table, so nothing can look it up by name; reading,
    // writing and storing must work from its fields alone. It borrows the vignette's field as the
    // place for its value.
    const Setting softness{.name = "edge-softness", .kind = SettingKind::Decimal, .valueName = "S", .most = 0.5,
                           .usefulMost = 0.5, .help = "how soft", .hosts = kToolHost,
                           .field = &EffectSettings::vignette};
    const auto value = ReadSetting(softness, "0.25");
    ASSERT_TRUE(value);
    EXPECT_EQ(WriteSetting(softness, *value), "0.25");
    // The message is made from the row: the hyphen in the name becomes a space, the article fits
    // the vowel, and the upper limit is the row's own 0.5.
    EXPECT_EQ(ReadSetting(softness, "0.75").problem(), "\"0.75\" is not an edge softness: a number from 0 to 0.5");
    EffectSettings settings;
    // The field tells where the value goes, so the same pair of calls serves any row that holds a
    // decimal.
    PutSetting(softness.field, settings, *value);
    EXPECT_EQ(settings.vignette, 0.25);
    EXPECT_EQ(std::get<double>(GetSetting(softness.field, settings)), 0.25);
}

TEST(EditModel, ARefusalOfEveryKindChangesNothingElse) {
    // Starts from choices of several kinds, so that a refusal that cleared or overwrote any of
    // them would show against the settings resolved here.
    Choices chosen;
    for (const auto& [name, text] : std::initializer_list<std::pair<const char*, const char*>>{
             {"look", "worn"}, {"weave", "7"}, {"tone", "mono"}, {"scale", "2"}, {"seed", "99"}}) {
        ASSERT_FALSE(Choose(chosen, name, text)) << name;
    }
    const EffectSettings before = Resolve(chosen);
    const struct {
        const char* name;
        const char* text;
        const char* problem;
    } refused[] = {
        {"weave", "2147483648", "out of range"}, {"weave", "1e3", "not a weave value"},
        {"weave", " 7 ", "not a weave value"},   {"grain", "", "not a grain value"},
        {"vignette", "nan", "not a vignette"},   {"vignette", "inf", "not a vignette"},
        {"vignette", "-0", "not a vignette"},    {"seed", "0", "stand still"},
        {"seed", "1630217319", "stand still"},   {"seed", "4294967296", "not a seed"},
        {"tone", "purple", "not a tone"},        {"scale", "abc", "not a scale"},
        {"scale", "2x", "not a scale"},          {"scale", "1,5", "not a scale"},
        {"set", "hello", "not a set command"},   {"set", "S,1,2,3,4,5,6", "not a set command"},
        {"look", "oldest", "no look named"},     {"every-draw", "2", "not a start-up flag"},
        {"tick-rate", "25", "no setting named"}, {"sharpness", "1", "no setting named"},
    };
    for (const auto& c : refused) {
        // Each refusal works on its own copy, so one that did change something could not hide or
        // cause a failure in the next.
        Choices choices = chosen;
        const auto problem = Choose(choices, c.name, c.text);
        ASSERT_TRUE(problem) << c.name << "=" << c.text;
        // Only a part of the message is compared, enough to tell the causes apart. The tick rate
        // is a real row, but it is no effect choice, so it is refused as an unknown name just like
        // "sharpness".
        EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        EXPECT_TRUE(SameSettings(Resolve(choices), before)) << c.name << "=" << c.text;
        // The resolved settings could match by chance of the look's own values, so the made
        // choices are also read directly.
        EXPECT_EQ(*choices.Chosen<int32_t>("weave"), 7);
        EXPECT_EQ(*choices.Chosen<uint32_t>("seed"), 99u);
    }
}

// What starts the film afresh, as the game's start-up does, is the rows':
// a change of a row given at start-up only, and of no other.
TEST(EditModel, OnlyARowGivenAtStartUpStartsTheFilmAfresh) {
    const std::vector<std::string> texts = {"ancient", "s,9,8,7,600,500,4", "9", "mono", "0.8", "77", "1"};
    const EffectSettings base = Resolve(Choices{});
    for (const Setting& setting : SettingTable()) {
        if (std::holds_alternative<std::monostate>(setting.field)) continue;
        const auto written = [&](const EffectSettings& settings) {
            return WriteSetting(setting, GetSetting(setting.field, settings));
        };
        bool changed = false;
        for (const std::string& text : texts) {
            Choices choices;
            if (Choose(choices, setting.name, text)) continue;
            const EffectSettings next = Resolve(choices);
            if (written(next) == written(base)) continue;
            changed = true;
            EXPECT_EQ(StartsAfresh(base, next), setting.atStartUp) << setting.name << "=" << text;
            EXPECT_FALSE(StartsAfresh(next, next)) << setting.name;
        }
        EXPECT_TRUE(changed) << setting.name << " took none of the texts as a change";
    }
}

TEST(EditModel, AMadeChoiceStaysMadeAndForgettingItGivesThePickedLooksValue) {
    Choices choices;
    ASSERT_FALSE(Choose(choices, "look", "worn"));
    ASSERT_FALSE(Choose(choices, "weave", "3"));  // the default look's weave, made on purpose
    ASSERT_FALSE(Choose(choices, "specks", "150"));
    ASSERT_FALSE(Choose(choices, "vignette", "0.35"));
    ASSERT_FALSE(Choose(choices, "look", "old"));
    // The first and fifth values, 3 and 150, are the ones made by hand; the other four come from
    // the look "old", picked after them. Picking a look therefore must not write its values into
    // the choices.
    EXPECT_EQ(Resolve(choices).values, (SetValues{3, 5, 2, 250, 150, 0})) << "made values stay made under another look";
    EXPECT_EQ(Resolve(choices).vignette, 0.35);
    // Forgotten, each comes from the look picked now, not the default one.
    Forget(choices, "weave");
    Forget(choices, "specks");
    Forget(choices, "vignette");
    // The look "worn" was picked first and must leave no trace: the values now equal those of
    // "old" in all six places.
    EXPECT_EQ(Resolve(choices).values, FindLook("old")->values);
    EXPECT_EQ(Resolve(choices).vignette, FindLook("old")->vignette);
    for (const auto& [name, text] : std::initializer_list<std::pair<const char*, const char*>>{
             {"tone", "mono"}, {"scale", "3"}, {"seed", "7"}, {"every-draw", "1"}, {"set", "s,9,9,9,9,9,9"}}) {
        Choices changed = choices;
        ASSERT_FALSE(Choose(changed, name, text));
        // The choice has to change the settings first, otherwise forgetting it would prove
        // nothing.
        ASSERT_FALSE(SameSettings(Resolve(changed), Resolve(choices))) << name;
        // Forgetting "set" has to undo all six values it made in one go, not just the first.
        Forget(changed, name);
        EXPECT_TRUE(SameSettings(Resolve(changed), Resolve(choices))) << name;
    }
    // The look is the last choice left, so forgetting it must lead back to the settings of an
    // empty set of choices.
    Forget(choices, "look");
    EXPECT_TRUE(SameSettings(Resolve(choices), Resolve(Choices{})));
}

}  // namespace
}  // namespace nitrate::frontend
