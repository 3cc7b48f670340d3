#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nitrate::frontend {

// The one memory rule of our hosts: what a run needs against what its host
// lets it take, and the messages that say it. Each host only measures its
// budget: the page its engine's memory, the tool the machine's.

// What a host lets one run take, and what sets it, as a message ends:
// "this page can hold", "this run may take (half of this machine's memory)".
struct MemoryBudget {
    uint64_t bytes = 0;
    std::string holder;
};

// Bytes of a picture at `bytesPerPixel`, in 64 bits whatever the sizes; a
// negative side counts as none.
uint64_t PictureBytes(int64_t width, int64_t height, uint64_t bytesPerPixel);

// What a message names: "a 640x480 picture", "a 640x480 frame".
std::string SizedThing(std::string_view thing, int64_t width, int64_t height);

// Why `what`, needing `needed` bytes, does not fit in `budget`, or nothing.
std::optional<std::string> MemoryProblem(std::string_view what, uint64_t needed, const MemoryBudget& budget);

// The message for `what` running out of memory on the way, planned to need
// `planned` bytes (0: not planned yet).
std::string RanOutOfMemory(std::string_view what, uint64_t planned, const MemoryBudget& budget);

}  // namespace nitrate::frontend
