#include "frontend/time/film_step.h"

#include <algorithm>
#include <iterator>

namespace nitrate::frontend {

namespace {

// The draw count among from, from + 3, ... (the scratches' and specks' draws
// come in threes) at which the sequence has `state`. Any count that matches
// is as good as the true one: the states from there on are the same.
uint64_t DrawsMatching(DrawSequence& sequence, uint64_t from, int candidates, uint32_t state) {
    uint64_t draws = from;
    for (int c = 1; c < candidates && sequence.StateAt(draws) != state; ++c) draws += 3;
    return draws;
}

// A count update draws once, and three times for each scratch it starts.
constexpr int kScratchDrawCounts = kScratchSlots + 1;

}  // namespace

FilmPosition StartPosition(const Plugin& started, DrawSequence& sequence) {
    FilmPosition position{SaveRunningState(started), 0};
    // The grain table's draws, then (on a usable screen) the first scratches'.
    const uint64_t grainDraws = std::size(started.weave.grain);
    position.draws = started.screenUsable
                         ? DrawsMatching(sequence, grainDraws + 1, kScratchDrawCounts, position.state.random.state)
                         : grainDraws;
    return position;
}

namespace {

// The frame's draws from its start: the weave's two shifts, then a grain
// index for each row not shifted out, the specks' and the scratches'.
void StepDraws(const Plugin& model, DrawSequence& sequence, FilmPosition& position, bool newFrame) {
    RunningState& state = position.state;
    const uint32_t rowShift = sequence.StateAt(position.draws + 1) % static_cast<uint32_t>(model.weaveLevel);
    const uint32_t height = static_cast<uint32_t>(model.screen.height);
    position.draws += 2 + (height - std::min(rowShift, height));
    state.random.state = sequence.StateAt(position.draws);
    const SpeckPlacements specks =
        PlaceSpecks(model.edges, model.speckSprite, model.speckCounts, state.random, model.screen);
    position.draws += 1 + 3 * static_cast<uint64_t>(specks.count);
    DrawScratches(state.scratches, model.scratchCounts, state.random, model.screen, newFrame);
    position.draws = DrawsMatching(sequence, position.draws + 1, kScratchDrawCounts, state.random.state);
}

}  // namespace

void StepFrame(const Plugin& model, DrawSequence& sequence, FilmPosition& position) {
    if (!EffectRunning(model)) return;
    RunningState& state = position.state;
    // A new frame: counted, and its random state marked.
    state.frameCounter = static_cast<int32_t>(static_cast<uint32_t>(state.frameCounter) + 1u);
    state.random.frameStart = state.random.state;
    position.frameStartDraws = position.draws;
    StepDraws(model, sequence, position, true);
}

void StepRepeat(const Plugin& model, DrawSequence& sequence, FilmPosition& position) {
    if (!EffectRunning(model)) return;
    // Replayed from the mark.
    position.state.random.state = position.state.random.frameStart;
    position.draws = position.frameStartDraws;
    StepDraws(model, sequence, position, false);
}

}  // namespace nitrate::frontend
