#include "tools/video_timeline.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cstring>

namespace nitrate::tool {

namespace {

// A stream that goes back by more than this, or on by more than the
// other, has jumped: within them are a muxer's usual unevenness and a
// broadcast's short gaps, kept as they are.
constexpr int64_t kBack = AV_TIME_BASE / 10;
constexpr int64_t kOn = 10 * int64_t{AV_TIME_BASE};

}  // namespace

void Timeline::Place(AVPacket& packet, int stream, AVRational base) {
    const int64_t time = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    if (time == AV_NOPTS_VALUE) return;
    int64_t at = av_rescale_q(time, base, kMicroseconds) + offset_;
    Stream& placed = streams_[stream];
    if (jumps_ && placed.next != INT64_MIN && (at + kBack < placed.latest || at > placed.next + kOn)) {
        const int64_t jump = at - placed.next;
        offset_ -= jump;
        at -= jump;
        ++jumpsClosed_;
    }
    const int64_t move = av_rescale_q(offset_, kMicroseconds, base);
    if (packet.pts != AV_NOPTS_VALUE) packet.pts += move;
    if (packet.dts != AV_NOPTS_VALUE) packet.dts += move;
    placed.latest = std::max(placed.latest, at);
    placed.next = at + std::max<int64_t>(0, av_rescale_q(packet.duration, base, kMicroseconds));
}

bool StartsAtZero(const char* container) {
    for (const char* broadcast : {"mpegts", "mpeg", "vob", "dvd", "svcd", "vcd"}) {
        if (std::strcmp(container, broadcast) == 0) return false;
    }
    return true;
}

}  // namespace nitrate::tool
