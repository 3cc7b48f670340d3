#pragma once

#include <chrono>
#include <string>

namespace nitrate::tool {

// A line on standard error that counts frames, shown only on a terminal and
// only once a run has taken more than a moment.
class Progress {
public:
    // `total` 0: unknown, the rate is shown instead.
    explicit Progress(long total = 0);
    void Update(long done);
    // Ends the line, if one was shown.
    void Finish(long done);

private:
    using Clock = std::chrono::steady_clock;
    void Show(long done, Clock::time_point now);
    bool terminal_;
    bool shown_ = false;
    long total_;
    Clock::time_point start_, last_;
};

// "1 frame", "24 frames".
std::string Frames(long count);

}  // namespace nitrate::tool
