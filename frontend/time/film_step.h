#pragma once

#include <cstdint>

#include "frontend/time/draw_sequence.h"
#include "shell/plugin.h"
#include "shell/running_state.h"

namespace nitrate::frontend {

// Where a line of film frames stands: the state before a frame, and the
// number of draws from the seed that led to it.
struct FilmPosition {
    RunningState state;
    uint64_t draws = 0;
    uint64_t frameStartDraws = 0;  // the draws that led to the last new frame's start
};

// Before frame 0 of a plug-in just started (with its set command sent) on
// the seed of `sequence`.
FilmPosition StartPosition(const Plugin& started, DrawSequence& sequence);

// On over one frame of `model`'s settings, to where a Timer and a Draw
// would take the state. Only the draws whose values matter are looked up: the
// weave's row shift, which says how many grain draws follow, and the speck
// and scratch draws; the grain draws are stepped over in one look-up.
void StepFrame(const Plugin& model, DrawSequence& sequence, FilmPosition& position);
// On over a Draw without a tick, as drawing it without a picture would take
// the state: the last new frame's draws again, its scratches aged, not moved.
void StepRepeat(const Plugin& model, DrawSequence& sequence, FilmPosition& position);

}  // namespace nitrate::frontend
