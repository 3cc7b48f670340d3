// The order of a game's ticks and draws at its rates, and the preview
// options that make the same draws as a run of the page.
#include <gtest/gtest.h>

#include <string>

#include "frontend/settings/setting_kinds.h"
#include "frontend/time/draw_schedule.h"

namespace nitrate::frontend {
namespace {

// '1' for each draw after a tick, '0' for a repeated one.
std::string Made(const DrawSchedule& schedule, uint64_t draws, uint64_t from = 0) {
    std::string made;
    for (uint64_t draw = from; draw < from + draws; ++draw) made += TicksBeforeDraw(schedule, draw) > 0 ? '1' : '0';
    return made;
}

TEST(DrawSchedule, TicksComeInTimeOrderAndFirstAtTheSameMoment) {
    const struct {
        DrawSchedule schedule;
        std::string ticks;  // before each of the first draws
    } cases[] = {
        {{25, 25}, "1111111"}, {{25, 50}, "1010101"}, {{50, 25}, "1222222"}, {{0, 25}, "0000000"},
        {{25, 60}, "1001010"},  // ticks at 0, 40, 80, 120 ms; draws every 16.7 ms
        {{240, 1}, "1" + std::string(6, char(240))}, {{1, 240}, "1000000"}, {{24, 60}, "1001010"},
    };
    for (const auto& c : cases) {
        std::string ticks;
        for (uint64_t draw = 0; draw < c.ticks.size(); ++draw) {
            const uint64_t count = TicksBeforeDraw(c.schedule, draw);
            ticks += count < 10 ? char('0' + count) : char(count);
        }
        EXPECT_EQ(ticks, c.ticks) << c.schedule.tickRate << "/" << c.schedule.drawRate;
    }
    // Over a whole second every tick comes once, and the order repeats each second.
    for (const DrawSchedule schedule : {DrawSchedule{25, 60}, DrawSchedule{240, 7}, DrawSchedule{13, 240}}) {
        uint64_t ticks = 0;
        for (uint64_t draw = 1; draw <= schedule.drawRate; ++draw) ticks += TicksBeforeDraw(schedule, draw);
        EXPECT_EQ(ticks, schedule.tickRate);
        EXPECT_EQ(Made(schedule, 500, 1), Made(schedule, 500, 1 + 1000ull * schedule.drawRate));
    }
    // Ten years at the fastest rates stay exact.
    const uint64_t late = 240ull * 3600 * 24 * 3650;
    EXPECT_EQ(TicksBeforeDraw({240, 240}, late), 1u);
    EXPECT_EQ(Made({1, 240}, 240, late), "1" + std::string(239, '0'));
}

TEST(FilmDrawAt, ALiveHostsDrawsAreTheScheduleOfTheSameRates) {
    // Whole rates: the draws the tool orders, frame by frame.
    for (const uint32_t canvas : {24u, 25u, 30u, 50u, 60u, 144u}) {
        for (uint32_t film = 1; film <= 120; ++film) {
            int64_t frame = -1;
            for (uint64_t draw = 0; draw < 1500; ++draw) {
                const bool fresh = TicksBeforeDraw({film, canvas}, draw) > 0;
                frame += fresh ? 1 : 0;
                ASSERT_EQ(FilmDrawAt(draw, film, canvas, 1), (FilmDraw{frame, !fresh}))
                    << "draw " << draw << ", film " << film << " on a canvas of " << canvas;
            }
        }
    }
    // Rates as fractions: 23.976 film frames on a 29.97 canvas take four
    // frames of every five draws, 29.97 on 59.94 every other draw, the same
    // after ten hours.
    const double film = 24000.0 / 1001, ntsc = 30000.0 / 1001;
    for (const uint64_t from : {uint64_t{0}, uint64_t{10} * 3600 * 30}) {
        for (uint64_t draw = from; draw < from + 100; ++draw) {
            EXPECT_EQ(FilmDrawAt(draw, film, 30000, 1001), (FilmDraw{int64_t(draw * 4 / 5), draw % 5 == 1}))
                << draw;
            EXPECT_EQ(FilmDrawAt(draw, ntsc, 60000, 1001), (FilmDraw{int64_t(draw / 2), draw % 2 == 1})) << draw;
        }
    }
}

TEST(DrawSchedule, RatesAreWholeNumbersWithinTheirRows) {
    EXPECT_EQ(*ParseRate("tick-rate", "0"), 0u);
    EXPECT_EQ(*ParseRate("tick-rate", "240"), 240u);
    EXPECT_EQ(*ParseRate("draw-rate", "1"), 1u);
    for (const char* text : {"241", "12.5", "1e2", "-0", "", " 5", "abc", "0240x", "99999"}) {
        EXPECT_FALSE(ParseRate("tick-rate", text)) << text;
        EXPECT_EQ(ParseRate("tick-rate", text).problem(),
                  "\"" + std::string(text) + "\" is not a tick rate: a whole number from 0 to 240");
    }
    EXPECT_EQ(ParseRate("draw-rate", "0").problem(), "\"0\" is not a draw rate: a whole number from 1 to 240");
    EXPECT_EQ(DefaultRates(), (DrawSchedule{25, 25}));
}

TEST(DrawSchedule, APreviewMakesTheDrawsOfARunOrSaysWhyNot) {
    const struct {
        std::string made;
        DrawSchedule rates;
        std::string options;
        bool reproduced;
    } cases[] = {
        {"111", {25, 25}, " --frames 3", true},
        {"111", {25, 60}, " --frames 3", true},  // steps only, whatever the rates
        {Made({25, 50}, 5), {25, 50}, " --frames 3 --redraws 1", true},
        {Made({50, 200}, 9), {50, 200}, " --frames 3 --redraws 3", true},
        {Made({25, 60}, 17), {25, 60}, " --tick-rate 25 --draw-rate 60 --frames 17", true},
        {Made({0, 30}, 4), {0, 30}, " --tick-rate 0 --draw-rate 30 --frames 4", true},
        {Made({100, 30}, 4), {100, 30}, " --frames 4", true},
        {"1001", {25, 25}, " --frames 2 --redraws 2", true},  // a step, two redraws, a step
        {"10", {25, 25}, " --frames 1 --redraws 1", true},
        {"1101", {25, 25}, " --frames 4", false},  // a step, a step, a redraw, a step
        {"0001", {0, 25}, " --tick-rate 0 --draw-rate 25 --frames 4", false},
        {"0000", {25, 25}, " --tick-rate 0 --draw-rate 1 --frames 4", true},  // redraws alone
        {"1" + Made({25, 60}, 30), {25, 60}, " --tick-rate 25 --draw-rate 60 --frames 31", false},
    };
    for (const auto& c : cases) {
        const PreviewRun run = PreviewRunFor(c.made, c.made.size(), c.rates, false);
        EXPECT_EQ(run.options, c.options) << c.made;
        EXPECT_EQ(run.reproduced, c.reproduced) << c.made;
        const std::string shown = "The frame shown is " + PreviewFrameName(c.made.size() - 1) + " of this command line.";
        EXPECT_EQ(run.note == shown, c.reproduced) << c.made << ": " << run.note;
    }
    EXPECT_EQ(PreviewFrameName(0), "frame-0001.png");
    EXPECT_EQ(PreviewFrameName(9999), "frame-10000.png");
    // What no preview makes is said.
    EXPECT_NE(PreviewRunFor("", 0, {25, 25}, false).note.find("Before the first draw"), std::string::npos);
    const PreviewRun resent = PreviewRunFor("111", 3, {25, 25}, true);
    EXPECT_FALSE(resent.reproduced);
    EXPECT_NE(resent.note.find("changed while playing"), std::string::npos);
    const std::string many(kMostPreviewDraws + 1, '1');
    const PreviewRun tooMany = PreviewRunFor(many, kMostPreviewDraws + 5, {25, 25}, false);
    EXPECT_FALSE(tooMany.reproduced);
    EXPECT_NE(tooMany.note.find("draw 10005 since the start, and the tool makes at most 10000"), std::string::npos);
    EXPECT_TRUE(PreviewRunFor(std::string(kMostPreviewDraws, '1'), kMostPreviewDraws, {25, 25}, false).reproduced);
}

}  // namespace
}  // namespace nitrate::frontend
