/*
 * Deinterlaces video frames through a libavfilter graph of three filters: a buffer source, bwdif
 * and a buffer sink. Take is the way in: it builds the graph from the first frame, feeds it and
 * lets Drain append whatever is finished to the caller's list. A null frame flushes the graph and
 * frees it, and a change in the kind of frame does the same before a new graph is built. A
 * non-null graph_ is the sign that a stream is under way.
 */
#include "tools/deinterlacer.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
}

#include <new>
#include <string>

#include "tools/tool_error.h"

namespace nitrate::tool {

// Freeing the graph frees its filters too, so source_ and sink_ are borrowed pointers that end
// with it. A null graph is accepted.
Deinterlacer::~Deinterlacer() { avfilter_graph_free(&graph_); }

void Deinterlacer::Build(const AVFrame& frame) {
    avfilter_graph_free(&graph_);
    graph_ = avfilter_graph_alloc();
    if (graph_ == nullptr) throw std::bad_alloc();
    // libavfilter wants the thread count before any filter is added.
    graph_->nb_threads = static_cast<int>(threads_);
    // FFmpeg marks an unknown pixel shape with a numerator of 0; square pixels stand in for it.
    const AVRational sar = frame.sample_aspect_ratio.num > 0 ? frame.sample_aspect_ratio : AVRational{1, 1};
    const std::string source = "video_size=" + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                               ":pix_fmt=" + std::to_string(frame.format) + ":time_base=1/1:pixel_aspect=" +
                               std::to_string(sar.num) + "/" + std::to_string(sar.den);
    // Only the frames flagged interlaced, each field's moment in turn: one
    // frame for each.
    if (avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", source.c_str(), nullptr, graph_) < 0 ||
        avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph_) < 0) {
        throw ToolError("cannot make the deinterlacing filter for " + std::string(av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame.format))));
    }
    AVFilterContext* bwdif = nullptr;
    // Frames not flagged interlaced pass through without being deinterlaced, and parity=auto takes
    // the field order from each frame.
    if (avfilter_graph_create_filter(&bwdif, avfilter_get_by_name("bwdif"), "bwdif", "mode=send_frame:parity=auto:deint=interlaced",
                                     nullptr, graph_) < 0 ||
        avfilter_link(source_, 0, bwdif, 0) < 0 || avfilter_link(bwdif, 0, sink_, 0) < 0 ||
        avfilter_graph_config(graph_, nullptr) < 0) {
        throw ToolError("cannot deinterlace frames of " + std::string(av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame.format))) +
                        " (use --keep-fields)");
    }
    kind_ = KindOf(frame);
}

void Deinterlacer::Drain(std::vector<Frame>& ready) {
    for (;;) {
        Frame out(av_frame_alloc());
        if (!out) throw std::bad_alloc();
        const int got = av_buffersink_get_frame(sink_, out.get());
        // EAGAIN means the filter wants more input, EOF that it has been flushed; both end the
        // loop normally.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
        if (got < 0) throw std::bad_alloc();
        out->interlaced_frame = 0;
        // Back from the filter's time base (half the source's) to the source's.
        if (out->pts != AV_NOPTS_VALUE) out->pts = av_rescale_q(out->pts, av_buffersink_get_time_base(sink_), AVRational{1, 1});
        // Kept equal to pts, so either field gives the same time.
        out->best_effort_timestamp = out->pts;
        ready.push_back(std::move(out));
    }
}

void Deinterlacer::Take(const AVFrame* frame, std::vector<Frame>& ready) {
    if (frame != nullptr && graph_ != nullptr && KindOf(*frame) != kind_) {
        // The frames change: the last ones of the old kind first.
        Take(nullptr, ready);
    }
    if (frame == nullptr) {
        if (graph_ == nullptr) return;
        // A null frame marks the end of input, which makes bwdif release the frame it holds back
        // while waiting for the next one. A graph ended this way takes no more frames, so it is
        // freed after draining.
        if (av_buffersrc_add_frame_flags(source_, nullptr, 0) < 0) throw std::bad_alloc();
        Drain(ready);
        avfilter_graph_free(&graph_);
        return;
    }
    if (graph_ == nullptr) Build(*frame);
    // The frame's own time travels with it, unchanged.
    Frame held(av_frame_clone(frame));
    if (!held) throw std::bad_alloc();
    // The clone shares the pixels but has its own fields, so the caller's frame keeps its pts.
    held->pts = frame->best_effort_timestamp;
    if (av_buffersrc_add_frame_flags(source_, held.get(), 0) < 0) throw std::bad_alloc();
    Drain(ready);
}

}  // namespace nitrate::tool
