#include "frontend/time/draw_schedule.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "frontend/settings/setting_kinds.h"
#include "frontend/settings/setting_table.h"

namespace nitrate::frontend {

namespace {

// The same order of ticks and draws with the fewest ticks and draws a
// second: the order depends only on the ticks per draw.
DrawSchedule Simplest(const DrawSchedule& schedule) {
    if (schedule.tickRate == 0) return {0, 1};
    if (schedule.tickRate >= schedule.drawRate) return {1, 1};  // every draw comes after a tick
    const uint32_t common = std::gcd(schedule.tickRate, schedule.drawRate);
    return {schedule.tickRate / common, schedule.drawRate / common};
}

bool Makes(const DrawSchedule& schedule, std::string_view made) {
    for (size_t draw = 0; draw < made.size(); ++draw) {
        if ((TicksBeforeDraw(schedule, draw) > 0) != (made[draw] == '1')) return false;
    }
    return true;
}

// The schedule that the first draws themselves suggest: no ticks at all,
// or a tick and then as many redraws as came after the first one.
std::optional<DrawSchedule> ScheduleOfFirstDraws(std::string_view made) {
    const size_t first = made.find('1');
    if (first == std::string_view::npos) return DrawSchedule{0, 1};
    if (first != 0) return std::nullopt;  // a draw before any tick: only a rate of no ticks makes it
    const size_t next = made.find('1', 1);
    const size_t draws = (next == std::string_view::npos ? made.size() : next);
    return DrawSchedule{1, static_cast<uint32_t>(std::min<size_t>(draws, UINT32_MAX))};
}

bool WithinLimits(const DrawSchedule& schedule) {
    const Setting& ticks = *FindSetting("tick-rate");
    const Setting& draws = *FindSetting("draw-rate");
    return schedule.tickRate >= ticks.least && schedule.tickRate <= ticks.most && schedule.drawRate >= draws.least &&
           schedule.drawRate <= draws.most;
}

// The preview options for `draws` draws of the schedule: the plain one of
// one tick a draw, --redraws where the draws per tick are whole, the rates
// otherwise, as the user gave them where they make the same.
std::string OptionsFor(const DrawSchedule& schedule, uint64_t draws, const DrawSchedule& rates) {
    const std::string frames = " --frames " + std::to_string(draws);
    if (schedule == DrawSchedule{1, 1}) return frames;
    if (schedule.tickRate == 1 && schedule.drawRate - 1 <= kMostRedraws) {
        const uint64_t ticks = (draws + schedule.drawRate - 1) / schedule.drawRate;
        return " --frames " + std::to_string(ticks) + " --redraws " + std::to_string(schedule.drawRate - 1);
    }
    const DrawSchedule& shown = Simplest(rates) == schedule ? rates : schedule;
    return " --tick-rate " + std::to_string(shown.tickRate) + " --draw-rate " + std::to_string(shown.drawRate) + frames;
}

std::string Rates(const DrawSchedule& rates) {
    return std::to_string(rates.tickRate) + " ticks and " + std::to_string(rates.drawRate) + " draws a second";
}

}  // namespace

DrawSchedule DefaultRates() {
    return {*ParseRate("tick-rate", FindSetting("tick-rate")->defaultText),
            *ParseRate("draw-rate", FindSetting("draw-rate")->defaultText)};
}

uint64_t TicksBeforeDraw(const DrawSchedule& schedule, uint64_t draw) {
    if (schedule.tickRate == 0) return 0;
    if (draw == 0) return 1;  // the first tick comes at the start
    // The ticks due by the time of a draw: those with k / tickRate <= n / drawRate.
    const auto dueBy = [&](uint64_t n) { return n * schedule.tickRate / schedule.drawRate; };
    return dueBy(draw) - dueBy(draw - 1);
}

FilmDraw FilmDrawAt(uint64_t draw, double filmRate, uint32_t canvasNum, uint32_t canvasDen) {
    const double perDraw = filmRate * static_cast<double>(canvasDen) / static_cast<double>(canvasNum);
    if (!(perDraw < 1.0)) return {static_cast<int64_t>(draw), false};
    // The ticks due by draw n, less the one at the start: floor(n * rate /
    // canvas rate), with a millionth of a frame of room for a decimal rate's
    // rounding, as FilmFrameAt has; exact for whole rates, whose products
    // are whole numbers.
    const auto dueBy = [&](uint64_t n) {
        const double ticks = static_cast<double>(n) * filmRate * static_cast<double>(canvasDen);
        return static_cast<int64_t>(std::floor(ticks / static_cast<double>(canvasNum) + 1e-6));
    };
    const int64_t frame = dueBy(draw);
    return {frame, draw > 0 && dueBy(draw - 1) == frame};
}

std::string PreviewFrameName(uint64_t draw) {
    const std::string number = std::to_string(draw + 1);
    return "frame-" + std::string(number.size() < 4 ? 4 - number.size() : 0, '0') + number + ".png";
}

PreviewRun PreviewRunFor(std::string_view made, uint64_t draws, const DrawSchedule& rates, bool resent) {
    const DrawSchedule simplest = Simplest(rates);
    PreviewRun run;
    if (draws == 0) {
        run.note = "Before the first draw, the picture as the game built it: after a Step, the frame is " +
                   PreviewFrameName(0) + " of this command line.";
        return run;
    }
    if (draws > kMostPreviewDraws || made.size() < draws) {
        run.options = OptionsFor(simplest, kMostPreviewDraws, rates);
        run.note = "The frame shown is draw " + std::to_string(draws) + " since the start, and the tool makes at most " +
                   std::to_string(kMostPreviewDraws) + ": Restart for frames it makes.";
        return run;
    }
    made = made.substr(0, draws);
    std::optional<DrawSchedule> making;
    for (const std::optional<DrawSchedule>& candidate :
         {std::optional<DrawSchedule>{DrawSchedule{1, 1}}, std::optional<DrawSchedule>{simplest},
          ScheduleOfFirstDraws(made)}) {
        if (candidate && WithinLimits(*candidate) && Makes(*candidate, made)) {
            making = candidate;
            break;
        }
    }
    run.options = OptionsFor(making.value_or(simplest), draws, rates);
    if (resent) {
        run.note = "The settings changed while playing, as a set command from the game's script changes them: the "
                   "command line starts with the settings as they are now, so its frames differ. Change a control "
                   "while paused, or Restart, for frames it makes.";
    } else if (!making) {
        run.note = "The frame shown comes after steps, redraws or rates that no one pair of rates makes: the command "
                   "line makes its draws at " + Rates(rates) + ". Restart for frames it makes.";
    } else {
        run.note = "The frame shown is " + PreviewFrameName(draws - 1) + " of this command line.";
        run.reproduced = true;
    }
    return run;
}

}  // namespace nitrate::frontend
