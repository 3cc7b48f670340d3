#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace nitrate::tool {

// A line on standard error that counts frames, shown only on a terminal and
// only once a run has taken more than a moment.
class Progress {
public:
    // `total` 0: unknown, the rate is shown instead (as it is once more
    // frames come than the total said); shown on `to`.
    explicit Progress(long total = 0, FILE* to = stderr);
    void Update(long done);
    // Ends the line, if one was shown.
    void Finish(long done);
    // Ends the line where a run stopped, if one was shown, so that what the
    // tool says next starts a line of its own.
    void Stop();

private:
    using Clock = std::chrono::steady_clock;
    void Show(long done, Clock::time_point now);
    FILE* to_;
    bool terminal_;
    bool shown_ = false;
    long total_;
    Clock::time_point start_, last_;
};

// "1 frame", "24 frames".
std::string Frames(long count);

}  // namespace nitrate::tool
