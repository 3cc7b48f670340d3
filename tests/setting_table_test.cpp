// The table of settings every host lists from, and the edit model: a
// choice is unmade, made or refused, a refusal changes nothing, a made one
// stays made, and forgetting it gives the picked look's value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "frontend/checks.h"
#include "frontend/looks.h"
#include "frontend/setting_table.h"
#include "frontend/settings.h"
#include "shell/set_command.h"

namespace nitrate::frontend {
namespace {

bool SameSettings(const EffectSettings& a, const EffectSettings& b) {
    return a.values == b.values && a.everyDraw == b.everyDraw && a.seed == b.seed &&
           a.scale.automatic == b.scale.automatic && a.scale.factor == b.scale.factor && a.tone.on == b.tone.on &&
           std::memcmp(&a.tone.curve, &b.tone.curve, sizeof a.tone.curve) == 0 && a.vignette == b.vignette;
}

// A number as a user types it: whole where it is whole.
std::string Text(double value) {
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
        if (!IsEffectChoice(setting.kind)) continue;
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

TEST(SettingTable, TheLimitsAreTheChecksLimits) {
    // Each numeric choice takes its least and most and refuses just beyond.
    for (const Setting& setting : SettingTable()) {
        if (!IsEffectChoice(setting.kind) || setting.least == setting.most) continue;
        if (setting.kind == SettingKind::Flag) continue;
        Choices choices;
        EXPECT_FALSE(Choose(choices, setting.name, Text(setting.least))) << setting.name << " " << setting.least;
        EXPECT_FALSE(Choose(choices, setting.name, Text(setting.most))) << setting.name << " " << setting.most;
        const double beyond = setting.kind == SettingKind::SetValue || setting.kind == SettingKind::Seed ? 1 : 0.01;
        EXPECT_TRUE(Choose(choices, setting.name, Text(setting.most + beyond))) << setting.name;
        if (setting.least - beyond >= 0) {
            EXPECT_TRUE(Choose(choices, setting.name, Text(setting.least - beyond))) << setting.name;
        }
        // The help names the limits a user meets.
        if (setting.kind != SettingKind::SetValue) {
            EXPECT_NE(setting.help.find(Text(setting.most)), std::string::npos) << setting.help;
        }
    }
    EXPECT_EQ(ParseCells(Text(FindSetting(kCellsOption)->most)).value_or(0), kMostSheetCells);
    EXPECT_FALSE(ParseCells(Text(FindSetting(kCellsOption)->most + 1)));
}

TEST(EditModel, ARefusalOfEveryKindChangesNothingElse) {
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
        Choices choices = chosen;
        const auto problem = Choose(choices, c.name, c.text);
        ASSERT_TRUE(problem) << c.name << "=" << c.text;
        EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        EXPECT_TRUE(SameSettings(Resolve(choices), before)) << c.name << "=" << c.text;
        EXPECT_EQ(choices.values[kWeave], 7);
        EXPECT_EQ(choices.seed, 99u);
    }
}

TEST(EditModel, AMadeChoiceStaysMadeAndForgettingItGivesThePickedLooksValue) {
    Choices choices;
    ASSERT_FALSE(Choose(choices, "look", "worn"));
    ASSERT_FALSE(Choose(choices, "weave", "3"));  // the default look's weave, made on purpose
    ASSERT_FALSE(Choose(choices, "specks", "150"));
    ASSERT_FALSE(Choose(choices, "vignette", "0.35"));
    ASSERT_FALSE(Choose(choices, "look", "old"));
    EXPECT_EQ(Resolve(choices).values, (SetValues{3, 5, 2, 250, 150, 0})) << "made values stay made under another look";
    EXPECT_EQ(Resolve(choices).vignette, 0.35);
    // Forgotten, each comes from the look picked now, not the default one.
    Forget(choices, "weave");
    Forget(choices, "specks");
    Forget(choices, "vignette");
    EXPECT_EQ(Resolve(choices).values, FindLook("old")->values);
    EXPECT_EQ(Resolve(choices).vignette, FindLook("old")->vignette);
    for (const auto& [name, text] : std::initializer_list<std::pair<const char*, const char*>>{
             {"tone", "mono"}, {"scale", "3"}, {"seed", "7"}, {"every-draw", "1"}, {"set", "s,9,9,9,9,9,9"}}) {
        Choices changed = choices;
        ASSERT_FALSE(Choose(changed, name, text));
        ASSERT_FALSE(SameSettings(Resolve(changed), Resolve(choices))) << name;
        Forget(changed, name);
        EXPECT_TRUE(SameSettings(Resolve(changed), Resolve(choices))) << name;
    }
    Forget(choices, "look");
    EXPECT_TRUE(SameSettings(Resolve(choices), Resolve(Choices{})));
}

}  // namespace
}  // namespace nitrate::frontend
