/*
 * Points the process's standard error at an unnamed temporary file while the object lives, so that
 * the last line written there can be read back; the destructor restores the saved descriptor.
 */
#include "tools/captured_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace nitrate::tool {

CapturedStderr::CapturedStderr() {
    std::fflush(stderr);
    // An unnamed file: nothing to remove, whatever happens.
    capture_ = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (capture_ < 0) return;
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ < 0 || dup2(capture_, STDERR_FILENO) < 0) {
        if (saved_ >= 0) close(saved_);
        close(capture_);
        // -1 in both marks a failed capture: the destructor then does nothing and LastLine returns
        // an empty string.
        saved_ = capture_ = -1;
    }
}

CapturedStderr::~CapturedStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    close(capture_);
}

std::string CapturedStderr::LastLine() const {
    if (capture_ < 0) return "";
    std::fflush(stderr);
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
        // pread leaves the file offset alone. The redirected stderr shares that offset, so moving
        // it would make later messages overwrite earlier ones.
        const ssize_t got = pread(capture_, buffer, sizeof buffer, at);
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
        at += got;
        if (text.size() > 65536) text.erase(0, text.size() - 4096);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

}  // namespace nitrate::tool
