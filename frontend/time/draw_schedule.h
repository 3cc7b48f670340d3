#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/settings/checked.h"

namespace nitrate::frontend {

// The most Draw calls a preview makes, and redraws after each of its frames.
inline constexpr uint64_t kMostPreviewDraws = 10000;
inline constexpr uint32_t kMostRedraws = 99;

// A game's host ticks its timer and calls Draw at rates of its own, in time
// order: tick k at k / tickRate seconds, draw n at n / drawRate; a tick due
// at the moment of a draw comes first. Whole rates, so that the order is
// exact: it depends only on the counts, never on a clock's jitter.
struct DrawSchedule {
    uint32_t tickRate = 1;  // 0: no ticks at all
    uint32_t drawRate = 1;  // at least 1
    bool operator==(const DrawSchedule&) const = default;
};

// The rates a host runs at unless told otherwise: the setting table's.
DrawSchedule DefaultRates();

// The ticks that come after draw n - 1 and before draw n (for draw 0: from
// the start). A draw after one tick or more makes a new frame.
uint64_t TicksBeforeDraw(const DrawSchedule& schedule, uint64_t draw);

// A live host's draws at its canvas rate, canvasNum / canvasDen a second,
// with the film's ticks at `filmRate` (any rate from the film-rate row):
// the film frame that draw n shows, and whether it repeats the frame of the
// draw before (a draw after no tick). For whole rates these are the draws
// TicksBeforeDraw orders; a film faster than the canvas makes every draw a
// new frame, as several ticks before one Draw make one.
struct FilmDraw {
    int64_t frame = 0;
    bool repeat = false;
    bool operator==(const FilmDraw&) const = default;
};
FilmDraw FilmDrawAt(uint64_t draw, double filmRate, uint32_t canvasNum, uint32_t canvasDen);
struct DrawRates {
    double film = 0.0;
    uint32_t canvasNum = 1, canvasDen = 1;
};


// The file a preview writes for draw n (from 0): frame-0001.png for the first.
std::string PreviewFrameName(uint64_t draw);

// What a run of draws made: '1' for a draw that made a new frame, '0' for
// one that repeated the last. The preview options that make the same draws
// and the note that says which of its frames is the last draw's, or why no
// preview makes it.
struct PreviewRun {
    std::string options;  // " --frames N" and the schedule's, each after a space
    std::string note;
    bool reproduced = false;
};
// `made` holds the first draws (at most kMostPreviewDraws + 1 of them) of
// `draws`; `resent`: the settings changed after the first draw, as a set
// command from the game's script would.
PreviewRun PreviewRunFor(std::string_view made, uint64_t draws, const DrawSchedule& rates, bool resent);

}  // namespace nitrate::frontend
