/*
 * Finds the state after a number of draws by stepping from the nearest table entry at or below it.
 * StateAt runs StepOn until that count or a cycle is reached, and folds counts past it back into
 * the cycle.
 */
#include "frontend/time/draw_sequence.h"

#include "effect/random_source.h"

namespace nitrate::frontend {

DrawSequence::DrawSequence(uint32_t seed, size_t entryBudget)
    : seed_(seed), entryBudget_(entryBudget < 2 ? 2 : entryBudget), reachedState_(seed), tortoise_(seed) {
    every_.push_back(seed);
}

void DrawSequence::StepOn() {
    reachedState_ = NextState(reachedState_);
    ++reached_;
    if (reached_ % stride_ == 0) {
        if (every_.size() == entryBudget_) {
            for (size_t k = 0; 2 * k < every_.size(); ++k) every_[k] = every_[2 * k];
            every_.resize((every_.size() + 1) / 2);
            stride_ *= 2;
        }
        // Tested again because the stride may just have doubled: with a budget of 3, entries 0, 4,
        // 8 thin to 0, 8 at draw 12, which is no multiple of 8.
        if (reached_ % stride_ == 0) every_.push_back(reachedState_);
    }
    ++lap_;
    if (reachedState_ == tortoise_) {
        // Equal states lap_ draws apart: both are on a cycle of that length.
        cycleFound_ = true;
        cycleLength_ = lap_;
        cycleFrom_ = reached_ - lap_;
    } else if (lap_ == power_) {
        tortoise_ = reachedState_;
        power_ *= 2;
        lap_ = 0;
    }
}

uint32_t DrawSequence::StateAt(uint64_t draws) {
    if (cycleFound_ && draws >= reached_) draws = cycleFrom_ + (draws - cycleFrom_) % cycleLength_;
    while (reached_ < draws && !cycleFound_) StepOn();
    // The loop may have found the cycle short of the count asked for.
    if (cycleFound_ && draws > reached_) draws = cycleFrom_ + (draws - cycleFrom_) % cycleLength_;
    uint64_t at = draws / stride_ * stride_;
    uint32_t state = every_[static_cast<size_t>(draws / stride_)];
    for (; at < draws; ++at) state = NextState(state);
    return state;
}

}  // namespace nitrate::frontend
