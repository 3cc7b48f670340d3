#pragma once

#include <string>

namespace nitrate::tool {

// While it lives, what the process writes to standard error goes to a
// temporary file instead: for libraries that print straight to it (an
// encoder's banner, its own "malloc failed"), so that their words can be
// dropped or told in the tool's one line. Only while no other thread writes
// there.
class CapturedStderr {
public:
    CapturedStderr();
    ~CapturedStderr();
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // The last line written so far, without its end.
    std::string LastLine() const;

    // Standard error as it was before, for the tool's own lines.
    int original() const { return saved_ >= 0 ? saved_ : 2; }

private:
    int saved_ = -1;
    int capture_ = -1;
};

}  // namespace nitrate::tool
