// Hands any bytes to "nitrate video" as a stranger's video file would come:
// through the demuxers and decoders libavformat picks by the content, the
// tool's checks, its pixel conversions (every pixel format and size a
// stream may change to midway), the effect and the encoding and muxing of
// the result, with a memory budget of the fuzzer's own. Bad input must end
// as a ToolError; anything else is a failure.
//
// The corpus holds tiny generated clips in several containers and codecs,
// MPEG-TS among them (with changes of size and pixel format, several
// sounds and subtitles; recordings joined with cat, a clock that wraps, a
// start an hour in), PCM sound in MOV, mov_text subtitles in MP4, a
// Matroska file with a font and a cover attached, and interlaced video.
// The output's container varies with the input, so that the sound is
// copied or encoded anew (PCM in MPEG-TS and MP4), subtitles converted and
// attached files kept or left out. MPEG-TS is made of 188-byte packets, each starting
// with the sync byte 0x47: the mutator keeps those bytes, so that mutations
// land in the packets' headers, timestamps and payloads rather than in
// losing the stream.
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <new>
#include <string>

#include <tbb/global_control.h>

#include "tools/commands.h"
#include "tools/tool_error.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

constexpr size_t kTsPacket = 188;
constexpr uint8_t kTsSync = 0x47;
// Enough for the corpus' frames many times over, far below the fuzzer's
// own memory limit.
constexpr uint64_t kBudget = uint64_t{24} << 20;

bool IsTransportStream(const uint8_t* data, size_t size) {
    return size >= 2 * kTsPacket && data[0] == kTsSync && data[kTsPacket] == kTsSync;
}

std::string Scratch(const char* name) {
    return (std::filesystem::temp_directory_path() / ("nitrate-video-fuzz-" + std::to_string(getpid()) + name)).string();
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned) {
    const bool stream = IsTransportStream(data, size);
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (stream) {
        for (size_t at = 0; at < size; at += kTsPacket) data[at] = kTsSync;
    }
    return size;
}

namespace {

// The input is held in memory and read through its name under /proc, so
// that nothing of it stays behind however the fuzzer ends (at its time
// limit it may end without running atexit).
const std::string& InputFile() {
    static const int descriptor = memfd_create("nitrate-video-fuzz-in", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    if (descriptor < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    return path;
}

}  // namespace

// A run keeps what the libraries print to standard error from the terminal;
// a sanitizer's report goes to standard error as it was.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(dup(STDERR_FILENO))));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& input = InputFile();
    // Both kinds of encoding, to RGB for a lossless encoder and to 4:2:0
    // for a lossy one, into containers that copy, encode anew, convert or
    // leave out what the input holds.
    static const struct {
        const char* codec;
        std::string output;
    } kOutputs[] = {{"rawvideo", Scratch(".nut")}, {"mpeg4", Scratch(".nut")}, {"mpeg4", Scratch(".mkv")},
                    {"mpeg4", Scratch(".mp4")},    {"mpeg4", Scratch(".ts")},  {"mpeg4", Scratch(".avi")}};
    const auto& [codec, output] = kOutputs[size % std::size(kOutputs)];
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    nitrate::tool::VideoArguments arguments;
    arguments.input = input;
    arguments.output = output;
    arguments.codec = codec;
    arguments.memoryBudget = kBudget;
    // One thread for everything, in the runs and between them: idle workers
    // waiting for the next tiny frame, and drawing the built-in sheet
    // afresh, would take most of each run's time. The sheet is the built-in
    // one at the scale of small pictures, made once.
    static const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    arguments.mostThreads = 1;
    static const nitrate::frontend::SpeckSheet sheet = nitrate::frontend::BuiltInSpeckSheet();
    arguments.effect.madeSheet = sheet;
    try {
        nitrate::tool::RunVideo(arguments);
    } catch (const nitrate::tool::ToolError&) {
    }
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    if (std::filesystem::exists(output + ".part", ignored)) {
        std::fprintf(stderr, "video check failed: a .part was left behind\n");
        std::abort();
    }
    return 0;
}
