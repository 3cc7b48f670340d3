/*
 * Compares a planned number of bytes with a budget and words the refusal. RanOutOfMemory tries
 * MemoryProblem first, so a plan that exceeds the budget gets the same message from both.
 */
#include "frontend/settings/memory_check.h"

#include <algorithm>

#include "frontend/settings/checks.h"

namespace nitrate::frontend {

namespace {

std::string Within(const MemoryBudget& budget) { return "the " + HumanBytes(budget.bytes) + " " + budget.holder; }

}  // namespace

uint64_t PictureBytes(int64_t width, int64_t height, uint64_t bytesPerPixel) {
    // Sides are raised to 0 before the cast, as a negative one would turn into a huge unsigned
    // number; 640x480 at 4 bytes a pixel gives 1,228,800.
    return static_cast<uint64_t>(std::max<int64_t>(width, 0)) * static_cast<uint64_t>(std::max<int64_t>(height, 0)) *
           bytesPerPixel;
}

std::string SizedThing(std::string_view thing, int64_t width, int64_t height) {
    return "a " + std::to_string(width) + "x" + std::to_string(height) + " " + std::string(thing);
}

std::optional<std::string> MemoryProblem(std::string_view what, uint64_t needed, const MemoryBudget& budget) {
    if (needed <= budget.bytes) return std::nullopt;
    return std::string(what) + " needs about " + HumanBytes(needed) + " of memory, more than " + Within(budget);
}

std::string RanOutOfMemory(std::string_view what, uint64_t planned, const MemoryBudget& budget) {
    if (auto problem = MemoryProblem(what, planned, budget)) return *problem;
    // Planned to fit, yet more was needed than planned.
    const std::string start = std::string(what) + " ran out of memory";
    // A plan of 0 bytes fits every budget, so it gets past MemoryProblem and needs a wording
    // without a planned size.
    if (planned == 0) return start + " within " + Within(budget);
    return start + ": it needs more than the " + HumanBytes(planned) + " planned for it, within " + Within(budget);
}

}  // namespace nitrate::frontend
