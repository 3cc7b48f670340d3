#pragma once

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/rational.h>
}

#include <cstdint>
#include <map>

namespace nitrate::tool {

// Microseconds, libavformat's own time base (AV_TIME_BASE_Q, which C++ cannot spell).
inline constexpr AVRational kMicroseconds{1, 1000000};

// The times of a file's packets, laid on one line that never goes back:
// the start moved where the output's container needs it, and, in formats
// that may jump (MPEG-TS: streams joined one after another, a broadcast's
// clock set anew), each jump closed so that what follows goes on where its
// stream left off. One offset moves every stream alike, so the sound stays
// with its pictures on both sides of a jump.
class Timeline {
public:
    // `jumps`: the format may jump; `shift`: added to every time, in
    // microseconds.
    Timeline(bool jumps, int64_t shift) : jumps_(jumps), offset_(shift) {}

    // Moves the packet of stream `stream`, its times in `base`, onto the line.
    void Place(AVPacket& packet, int stream, AVRational base);

    // Jumps closed so far.
    int jumps() const { return jumpsClosed_; }

private:
    struct Stream {
        int64_t next = INT64_MIN;  // where the stream's next packet is due
        int64_t latest = INT64_MIN;
    };
    bool jumps_;
    int64_t offset_;
    int jumpsClosed_ = 0;
    std::map<int, Stream> streams_;
};

// Whether a container plays its start at time zero, so that a late start
// (a recording that begins an hour into a broadcast) would be shown as an
// empty stretch: every container but a broadcast's own (MPEG-TS and MPEG
// program streams), whose clock goes on from the source's.
bool StartsAtZero(const char* container);

}  // namespace nitrate::tool
