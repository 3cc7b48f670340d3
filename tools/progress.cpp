/*
 * Redraws one line in place by starting each print with a carriage return. Update limits how often
 * that happens, Show prints, and Finish and Stop end the line. The first print sets shown_, which
 * tells those two whether there is a line to end.
 */
#include "tools/progress.h"

#include <unistd.h>

#include <cstdio>

namespace nitrate::tool {

namespace {
constexpr auto kMoment = std::chrono::milliseconds(300);
constexpr auto kEvery = std::chrono::milliseconds(100);
}  // namespace

std::string Frames(long count) { return std::to_string(count) + (count == 1 ? " frame" : " frames"); }

Progress::Progress(long total, FILE* to)
    : to_(to), terminal_(isatty(fileno(to)) != 0), total_(total), start_(Clock::now()), last_(start_) {}

void Progress::Update(long done) {
    if (!terminal_) return;
    const auto now = Clock::now();
    // last_ starts equal to start_, so the 300 ms decide the first print and the 100 ms those
    // after it.
    if (now - start_ < kMoment || now - last_ < kEvery) return;
    last_ = now;
    Show(done, now);
}

void Progress::Finish(long done) {
    if (!shown_) return;
    Show(done, Clock::now());
    std::fputc('\n', to_);
}

void Progress::Stop() {
    if (!shown_) return;
    std::fputc('\n', to_);
    shown_ = false;
}

void Progress::Show(long done, Clock::time_point now) {
    shown_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    if (total_ > 0 && done <= total_) {
        std::fprintf(to_, "\rnitrate: %ld of %s written ", done, Frames(total_).c_str());
    } else {
        // Padded over the longer line of a total it outgrew.
        std::fprintf(to_, "\rnitrate: %s, %.1f frames/s      ", Frames(done).c_str(), seconds > 0 ? done / seconds : 0.0);
    }
    // The line has no newline yet, so a buffered stream would hold it back.
    std::fflush(to_);
}

}  // namespace nitrate::tool
