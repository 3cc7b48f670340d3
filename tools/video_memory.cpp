#include "tools/video_memory.h"

#include <string_view>

namespace nitrate::tool {

namespace {

// What an encoder holds, in frames of the picture's RGB bytes: some in any
// case, some for each of its threads, and one for each frame of its
// look-ahead, where it has one that the run sets. Measured as the peak
// resident memory of whole runs (from H.264 sources, with each encoder's
// settings as the run makes them) at 1080p, 4K and 8K, less what the
// rest of the run holds, rounded up.
struct EncoderFrames {
    std::string_view name;
    double fixed;
    double perThread;
    double perLookahead;
};
constexpr EncoderFrames kEncoders[] = {
    // Its look-ahead's frames with their quarter-size copies, and for each
    // frame thread a frame being encoded and a reconstructed one with its
    // half-pixel planes.
    {"libx264", 3.2, 3.6, 1.0},
    // Its own look-ahead of 20 frames and a frame encoder for each pool.
    {"libx265", 62.0, 5.0, 0.0},
    // 25 frames of lag, the alternate reference among them.
    {"libvpx-vp9", 43.0, 0.5, 0.0},
    // Its range coder's state and a packet for each slice, in RGB with a
    // fourth byte.
    {"ffv1", 52.0, 1.5, 0.0},
};
// Any other encoder: a few frames, and one for each thread.
constexpr EncoderFrames kOtherEncoder{"", 4.0, 1.0, 0.0};

// The rest of the run, in the same frames: the decoder's reference frames
// and one for each of its threads, the items in the pipeline, the effect's
// and the conversions' frames, and a deinterlacer's three.
constexpr double kRunFrames = 9.5;
constexpr double kRunFramesPerThread = 1.5;
// And what does not grow with the picture: the libraries' state, and each
// thread's contexts.
constexpr uint64_t kRunBytes = uint64_t{32} << 20;
constexpr uint64_t kBytesPerThread = uint64_t{6} << 20;
// The measured peaks vary by a few percent from run to run.
constexpr double kMargin = 1.05;

const EncoderFrames& FramesOf(const std::string& encoder) {
    for (const EncoderFrames& frames : kEncoders) {
        if (frames.name == encoder) return frames;
    }
    return kOtherEncoder;
}

}  // namespace

unsigned VideoThreads(const std::string& encoder, const VideoPlan& plan) {
    // The decoder's, the effect's and the two conversions' threads, the
    // encoder's frame threads with its look-ahead thread, the waiter for a
    // stop and the main thread. x265 starts a pool of its own beside its
    // frame encoders.
    const unsigned encoderThreads = encoder == "libx265" ? 2 * plan.threads + 2 : plan.threads + 1;
    return 4 * plan.threads + encoderThreads + 2;
}

MemoryNeed VideoNeeds(int32_t width, int32_t height, const std::string& encoder, const VideoPlan& plan) {
    const double frame = static_cast<double>(RgbBytes(width, height));
    const EncoderFrames& frames = FramesOf(encoder);
    const double threads = plan.threads;
    const double held = kRunFrames + kRunFramesPerThread * threads + frames.fixed + frames.perThread * threads +
                        frames.perLookahead * plan.lookahead;
    const double used = (static_cast<double>(kRunBytes + kBytesPerThread * plan.threads) + held * frame) * kMargin;
    return {static_cast<uint64_t>(used), VideoThreads(encoder, plan) * ThreadStackBytes()};
}

}  // namespace nitrate::tool
