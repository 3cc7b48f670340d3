#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

namespace nitrate::tool {

// What the tool knows of an output container beyond what libavformat
// answers itself.

// Whether the container holds the codec as it is: libavformat's answer,
// or for a container without a list (MPEG-TS) the codecs it writes so that
// players decode them; anything else it would write as an undecodable
// private stream.
bool Holds(const AVOutputFormat& container, AVCodecID codec);

// Why the tool cannot make a video file of this container at all (one that
// holds no video, a picture format, a stream of segment files), or "".
std::string WhyNoVideoFile(const AVOutputFormat& container);

// Whether the container holds attached files (a Matroska file's fonts), and
// cover pictures (attached pictures: an MP4's or a Matroska file's cover).
bool HoldsAttachments(const AVOutputFormat& container);
bool HoldsCoverPictures(const AVOutputFormat& container);

// Whether the container holds only decoding times, one a frame, so that
// video must come without reordered frames to play in step (AVI).
bool HoldsOnlyDecodingTimes(const AVOutputFormat& container);

// ".mkv holds any": the advice for a container that leaves something out,
// or "" when it is Matroska itself.
std::string MatroskaAdvice(const AVOutputFormat& container, const std::string& what);

}  // namespace nitrate::tool
