#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include <memory>
#include <vector>

#include "tools/pixel_conversion.h"

struct AVFilterGraph;
struct AVFilterContext;

namespace nitrate::tool {

// Interlaced frames (two fields of different moments, as broadcasts and
// older cameras record) made whole frames before the effect, by
// libavfilter's bwdif: one frame for each frame, so the rate and the count
// stay; progressive frames pass as they are. The filter is rebuilt when the
// frames change their size or pixel format.
class Deinterlacer {
public:
    explicit Deinterlacer(unsigned threads) : threads_(threads) {}
    ~Deinterlacer();
    Deinterlacer(const Deinterlacer&) = delete;
    Deinterlacer& operator=(const Deinterlacer&) = delete;

    // Takes a decoded frame (null: the end) and adds the whole frames ready
    // to `ready`, in order. Throws std::bad_alloc when memory runs out, a
    // ToolError when the filter cannot be made.
    void Take(const AVFrame* frame, std::vector<Frame>& ready);

private:
    void Build(const AVFrame& frame);
    void Drain(std::vector<Frame>& ready);

    unsigned threads_;
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    PixelKind kind_;
};

}  // namespace nitrate::tool
