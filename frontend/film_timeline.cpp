/*
 * Maps times to frame numbers and brings a host to the state before whichever frame is asked for.
 * Both draws go through BeginDraw, which calls Reach and saves the state before ticking the host;
 * position_ moves on once the pixels are made. The checkpoints form an unbroken run counted from
 * origin_.
 */
#include "frontend/film_timeline.h"

#include <cmath>

namespace nitrate::frontend {

std::optional<int64_t> FilmFrameAt(double seconds, double rate) {
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > kLongestFilm) return std::nullopt;
    // A millionth of a frame: far more than a time's rounding, far less
    // than any frame.
    return static_cast<int64_t>(std::floor(seconds * rate + 1e-6));
}

FilmTimeline::FilmTimeline(EffectHost& host) : host_(host) {}

void FilmTimeline::StartedAfresh() {
    origin_ = 0;
    position_ = 0;
    checkpoints_.clear();
    drawn_.reset();
}

// The size test appends each due state once and in order; after a jump back, frames whose
// checkpoint is already held add nothing.
void FilmTimeline::Keep() {
    const int64_t since = position_ - origin_;
    if (since % kCheckpointEvery == 0 && static_cast<size_t>(since / kCheckpointEvery) == checkpoints_.size()) {
        checkpoints_.push_back(host_.Running());
    }
}

void FilmTimeline::Reach(int64_t n) {
    if (n == position_) return;
    if (drawn_ && *drawn_ == n) {
        host_.Resume(beforeDrawn_);
        position_ = n;
        return;
    }
    if (n < origin_) {
        // Before the settings changed: as if they had been there from the start.
        host_.Restart();
        StartedAfresh();
    } else if (n < position_) {
        // With origin_ 10 and n 100, 90 / 64 picks checkpoint 1, the state before frame 74, and
        // the loop below skips 26 frames.
        const int64_t checkpoint = (n - origin_) / kCheckpointEvery;
        host_.Resume(checkpoints_[static_cast<size_t>(checkpoint)]);
        position_ = origin_ + checkpoint * kCheckpointEvery;
    }
    for (; position_ < n; ++position_) {
        Keep();
        host_.Skip();
    }
}

void FilmTimeline::BeginDraw(int64_t n) {
    Reach(n);
    Keep();
    drawn_ = n;
    beforeDrawn_ = host_.Running();
    host_.Tick();
}

void FilmTimeline::DrawRgba(int64_t n, const uint8_t* in, uint8_t* out) {
    BeginDraw(n);
    host_.DrawRgba(in, out);
    position_ = n + 1;
}

void FilmTimeline::Draw(int64_t n, uint8_t* rgb, const uint8_t* alphaFrom, uint8_t* rgba) {
    BeginDraw(n);
    if (rgba != nullptr) {
        host_.DrawToRgba(rgb, alphaFrom, rgba);
    } else {
        host_.Draw(rgb);
    }
    position_ = n + 1;
}

void FilmTimeline::Change(int64_t n, const EffectSettings& settings) {
    if (host_.StartsAfresh(settings)) {
        host_.Change(settings);
        StartedAfresh();
        return;
    }
    // The old settings carry the host up to n; states saved under them are then dropped.
    Reach(n);
    host_.Change(settings);
    origin_ = n;
    checkpoints_.clear();
    drawn_.reset();
}

}  // namespace nitrate::frontend
