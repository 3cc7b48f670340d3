#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nitrate::frontend {

// The generator's states from one seed, by the number of draws made: the
// state after k draws is the step applied k times to the seed, whatever
// bounds the draws had, so one table per seed serves every setting.
//
// The table keeps every stride-th state, built as far as asked for. The
// states soon run into a cycle (within some hundred thousand draws from any
// seed tried); once it is found, a state any number of draws on is read
// from the cycle, so even one ten hours into a film is a look-up and a few
// steps. A table that would outgrow its budget keeps every other entry and
// doubles its stride instead.
class DrawSequence {
public:
    static constexpr size_t kEntryBudget = size_t{1} << 18;  // 1 MB

    explicit DrawSequence(uint32_t seed, size_t entryBudget = kEntryBudget);

    // The state after `draws` draws from the seed.
    uint32_t StateAt(uint64_t draws);
    uint32_t seed() const { return seed_; }
    size_t Bytes() const { return every_.capacity() * sizeof(uint32_t); }

private:
    void StepOn();  // one more state, looking for the cycle

    uint32_t seed_;
    size_t entryBudget_;
    uint64_t stride_ = 4;
    std::vector<uint32_t> every_;  // the state after k * stride_ draws
    uint64_t reached_ = 0;         // the states are known this far
    uint32_t reachedState_;
    // Brent's search for the cycle, as the table grows: the state `lap_`
    // draws back, compared with each new one, moved on when lap_ reaches
    // `power_`.
    uint32_t tortoise_;
    uint64_t power_ = 1, lap_ = 0;
    bool cycleFound_ = false;
    uint64_t cycleFrom_ = 0, cycleLength_ = 0;  // on the cycle from cycleFrom_ on
};

}  // namespace nitrate::frontend
