#pragma once

#include <cstdint>
#include <string>

#include "tools/memory_budget.h"

namespace nitrate::tool {

// How a video run is set to work: its threads (in the decoder, the
// pipeline, the conversions and the encoder, each pool as wide) and its
// encoder's look-ahead in frames.
struct VideoPlan {
    unsigned threads = 1;
    unsigned lookahead = 0;
};

// The most look-ahead a run gives its encoder (x264's own at its medium
// preset), and the least it shrinks it to before it takes fewer threads.
inline constexpr unsigned kMostLookahead = 40;
inline constexpr unsigned kLeastLookahead = 10;

// The threads a run of this plan starts, all told.
unsigned VideoThreads(const std::string& encoder, const VideoPlan& plan);

// What "nitrate video" needs for frames of width x height encoded by the
// encoder of that name (as ffmpeg names it) with this plan: the decoder's
// frames, the effect's, the pipeline's and the conversions', the encoder's
// own (its look-ahead, reference and threads' frames, measured for each
// encoder at 1080p, 4K and 8K), and the threads' stacks.
MemoryNeed VideoNeeds(int32_t width, int32_t height, const std::string& encoder, const VideoPlan& plan);

}  // namespace nitrate::tool
