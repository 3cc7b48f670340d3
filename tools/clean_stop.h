#pragma once

#include <string>

namespace nitrate::tool {

// Ctrl-C, SIGTERM or SIGHUP while the tool runs: the files it is writing
// (registered here while they are written) are removed, and the tool then
// ends by the same signal, so its caller sees the status it expects. Call
// StopCleanly once, before any other thread starts.
void StopCleanly();

// A file being written under a temporary name: removed if the tool is
// stopped before it is renamed into place. Thread-safe.
class Temporary {
public:
    explicit Temporary(std::string path);
    ~Temporary();
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace nitrate::tool
