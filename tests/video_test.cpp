// nitrate video on clips made as cameras, phones and broadcasts make them:
// under memory limits, across joined and wrapping timelines, into every
// container, read back with ffprobe and set against ffmpeg's own
// conversion of the same file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "tests/support/tool_fixture.h"
#include "tools/memory_budget.h"
#include "tools/video_memory.h"

namespace nitrate::tool {
namespace {

namespace fs = std::filesystem;

const std::string kTool = frontend::ShellWord(NITRATE_TOOL_PATH);

// A run of a command line in the test's folder, its peak resident memory
// as the system counts it, and whether a signal ended it.
struct MeasuredRun {
    int exitCode = -1;
    bool signalled = false;
    uint64_t peakBytes = 0;
    std::string errors;
};

MeasuredRun Measure(ToolTest& test, const std::string& commandLine) {
    const std::string err = test.Path("measured-stderr");
    const pid_t child = fork();
    if (child == 0) {
        // The last program the line starts replaces the shell, so that
        // its own peak is the one counted.
        const std::string line =
            "cd " + frontend::ShellWord(test.folder_.string()) + " && exec " + commandLine + " >/dev/null 2>" +
            frontend::ShellWord(err);
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    MeasuredRun run;
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
    run.signalled = WIFSIGNALED(status);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakBytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
    const auto errors = ReadBytes(err);
    run.errors.assign(errors.begin(), errors.end());
    fs::remove(err);
    return run;
}

void Make(ToolTest& test, const std::string& commandLine) {
    const ToolRun made = test.Shell(commandLine);
    ASSERT_EQ(made.exitCode, 0) << commandLine << ": " << made.errors;
}

// A clip of `frames` frames with sound, of testsrc2 at 25 frames a second.
void MakeFrames(ToolTest& test, const std::string& name, const std::string& size, int frames,
                const std::string& video = "-c:v libx264 -preset ultrafast", const std::string& sound = "-c:a aac") {
    const std::string seconds = std::to_string(frames / 25.0);
    Make(test, "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=25:duration=" + seconds +
                   " -f lavfi -i sine=frequency=440:duration=" + seconds + " " + video + " " + sound + " " + name);
}

// Video frames of a file, as ffprobe counts its packets.
long VideoPackets(ToolTest& test, const std::string& file) {
    const std::string counted =
        Probe(test, file, "stream=nb_read_packets -count_packets -select_streams v:0");
    return counted.empty() ? -1 : std::atol(counted.c_str());
}

// Decoded video frames of a file.
long VideoFrames(ToolTest& test, const std::string& file) {
    const std::string counted = Probe(test, file, "stream=nb_read_frames -count_frames -select_streams v:0");
    return counted.empty() ? -1 : std::atol(counted.c_str());
}

double Number(const std::string& text) { return text.empty() || text == "N/A\n" ? NAN : std::atof(text.c_str()); }

// Where each stream of the file starts, in seconds, and how long its sound
// lasts by its packets.
struct Timing {
    double videoStart = NAN, soundStart = NAN, soundEnd = NAN, fileStart = NAN;
};

Timing TimingOf(ToolTest& test, const std::string& file) {
    Timing timing;
    timing.videoStart = Number(Probe(test, file, "stream=start_time -select_streams v:0"));
    timing.soundStart = Number(Probe(test, file, "stream=start_time -select_streams a:0"));
    timing.fileStart = Number(Probe(test, file, "format=start_time"));
    const ToolRun packets = test.Shell("ffprobe -v error -select_streams a:0 -show_entries packet=pts_time,duration_time -of csv=p=0 " + file);
    std::istringstream lines(std::string(packets.output.begin(), packets.output.end()));
    for (std::string line; std::getline(lines, line);) {
        double pts = 0, duration = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) == 2) timing.soundEnd = std::isnan(timing.soundEnd) ? pts + duration : std::max(timing.soundEnd, pts + duration);
    }
    return timing;
}

bool NoPartIn(ToolTest& test) {
    for (const auto& entry : fs::directory_iterator(test.folder_)) {
        if (entry.path().extension() == ".part") return false;
    }
    return true;
}

// The one refusal a run may end with under a memory limit: up front, naming
// the file, what it needs and the limit that holds it.
const std::regex kUpFrontRefusal(
    R"(^nitrate: [^ ]+: a [0-9]+x[0-9]+ video encoded with libx264 needs about [0-9.]+ [MG]B of memory, more than the [0-9.]+ [MG]B this run may take \(most of what is left under the address-space limit, ulimit -v\)\n$)");

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NITRATE_VIDEO_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define NITRATE_VIDEO_UNDER_ASAN 1
#endif

// Every limit gives a file with every frame, or one line before anything is
// written: never a file short of frames, a failure midway or a signal. The
// clips are as short as a run can be (the encoder's look-ahead is as long
// as the clip), so that most runs end quickly: how a run at its full length
// fits its estimate is for the next test.
TEST_F(ToolTest, UnderEveryAddressSpaceLimitAVideoHasEveryFrameOrIsRefusedUpFront) {
#ifdef NITRATE_VIDEO_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
#endif
    MakeFrames(*this, "4k.mp4", "3840x2160", 2);
    MakeFrames(*this, "8k.mp4", "7680x4320", 2);
    // A small picture, where the threads' stacks are most of what a run
    // reserves.
    MakeFrames(*this, "small.mp4", "320x240", 2);
    struct Sweep {
        const char* clip;
        long frames;
        int from, to, step;  // MB
    };
    const Sweep sweeps[] = {{"4k.mp4", 2, 2000, 8000, 150}, {"8k.mp4", 2, 2000, 8000, 1500}, {"small.mp4", 2, 260, 680, 30}};
    int refused = 0, made = 0;
    for (const Sweep& sweep : sweeps) {
        for (int megabytes = sweep.from; megabytes <= sweep.to; megabytes += sweep.step) {
            const std::string limit = std::to_string(uint64_t{static_cast<uint64_t>(megabytes)} << 20);
            const ToolRun run = Shell("prlimit --as=" + limit + " " + kTool + " video " + sweep.clip + " out.mp4");
            const std::string what = std::string(sweep.clip) + " under " + std::to_string(megabytes) + " MB: " + run.errors;
            // The shell tells a signal as 128 and its number.
            ASSERT_TRUE(run.exitCode >= 0 && run.exitCode < 128) << "ended by a signal: " << what;
            if (run.exitCode == 0) {
                EXPECT_EQ(VideoPackets(*this, "out.mp4"), sweep.frames) << what;
                ++made;
            } else {
                EXPECT_EQ(run.exitCode, 1) << what;
                EXPECT_TRUE(std::regex_search(run.errors, kUpFrontRefusal)) << what;
                EXPECT_FALSE(fs::exists(Path("out.mp4"))) << what;
                ++refused;
            }
            EXPECT_TRUE(NoPartIn(*this)) << what;
            fs::remove(Path("out.mp4"));
        }
    }
    EXPECT_GT(made, 0);
    EXPECT_GT(refused, 0) << "the limits reach below what the smallest run needs";
}

// The estimate against the peak the system measures, for the default
// encoder: within a factor of 1.5 either way. At 4K and 8K on two cores,
// which keeps the runs within a shared machine's memory. And a clip long
// enough to fill the look-ahead, under the least address-space limit its
// estimate fits in, written whole.
TEST_F(ToolTest, AVideosMemoryEstimateIsNearItsMeasuredPeak) {
#ifdef NITRATE_VIDEO_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer's own memory would be measured with the run's";
#endif
    const struct {
        const char* size;
        int32_t width, height;
        int frames;
        bool twoCores;
    } cases[] = {{"1920x1080", 1920, 1080, 60, false}, {"3840x2160", 3840, 2160, 16, true}, {"7680x4320", 7680, 4320, 8, true}};
    const std::regex shrunk(R"(made with ([0-9]+) of [0-9]+ threads and a look-ahead of ([0-9]+) frames)");
    for (const auto& c : cases) {
        MakeFrames(*this, "clip.mp4", c.size, c.frames);
        const bool pinned = c.twoCores && CoresHere() > 2;
        const MeasuredRun run = Measure(*this, std::string(pinned ? "taskset -c 0,1 " : "") + kTool + " video clip.mp4 out.mp4");
        ASSERT_EQ(run.exitCode, 0) << c.size << ": " << run.errors;
        VideoPlan plan{pinned ? 2u : CoresHere(), static_cast<unsigned>(std::min(c.frames, 40))};
        // Where this machine's memory holds less, the run says what it took.
        std::smatch taken;
        if (std::regex_search(run.errors, taken, shrunk)) plan = {static_cast<unsigned>(std::stoul(taken[1])), static_cast<unsigned>(std::stoul(taken[2]))};
        const double estimate = static_cast<double>(VideoNeeds(c.width, c.height, "libx264", plan).used);
        const double peak = static_cast<double>(run.peakBytes);
        EXPECT_LE(estimate, 1.5 * peak) << c.size << ": estimate " << estimate / 1e6 << " MB, peak " << peak / 1e6 << " MB";
        EXPECT_GE(estimate, peak / 1.5) << c.size << ": estimate " << estimate / 1e6 << " MB, peak " << peak / 1e6 << " MB";
        fs::remove(Path("out.mp4"));
        if (c.twoCores) continue;
        // Refused under a limit too low, which says what the run needs and
        // what of the limit it may take (three quarters of the room left):
        // the limit of the room the need takes, and a little more.
        const std::regex refusal(R"(needs about ([0-9.]+) ([MG])B of memory, more than the ([0-9.]+) ([MG])B this run may take)");
        const uint64_t low = uint64_t{450} << 20;
        const ToolRun refused = Shell("prlimit --as=" + std::to_string(low) + " " + kTool + " video clip.mp4 out.mp4");
        std::smatch said;
        ASSERT_TRUE(std::regex_search(refused.errors, said, refusal)) << refused.errors;
        const auto bytes = [](const std::string& number, const std::string& unit) {
            return std::stod(number) * (unit == "G" ? 1e9 : 1e6);
        };
        const double needed = bytes(said[1], said[2]), given = bytes(said[3], said[4]);
        const auto enough = static_cast<uint64_t>(static_cast<double>(low) + (needed - given) / 0.75 + 40e6);
        const ToolRun fitted = Shell("prlimit --as=" + std::to_string(enough) + " " + kTool + " video clip.mp4 out.mp4");
        ASSERT_EQ(fitted.exitCode, 0) << "under " << enough / 1e6 << " MB: " << fitted.errors;
        EXPECT_EQ(VideoPackets(*this, "out.mp4"), c.frames);
        fs::remove(Path("clip.mp4"));
        fs::remove(Path("out.mp4"));
    }
}

TEST_F(ToolTest, ThreadsThatFitInABudgetLeaveRoomForTheirStacks) {
    // A budget of two stacks: one thread, with the frame it works on.
    EXPECT_EQ(ThreadsWithin(uint64_t{1} << 20, 2 * ThreadStackBytes()), 1u);
    const VideoPlan plan{4, 10};
    EXPECT_GE(VideoNeeds(320, 240, "libx264", plan).reserved, VideoThreads("libx264", plan) * ThreadStackBytes());
}

// Transport streams as broadcasts and recorders make them: two recordings
// joined with cat (the clock starts again at the join), one that starts an
// hour into a broadcast, and one whose 33-bit clock wraps midway.
TEST_F(ToolTest, JoinedLateAndWrappingTransportStreamsKeepEveryFrameWithTheSoundInStep) {
    const std::string part = "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                             "sine=frequency=440:duration=2 -c:v libx264 -c:a aac ";
    Make(*this, part + "one.ts && " + part + "two.ts && cat one.ts two.ts > joined.ts");
    Make(*this, part + "-output_ts_offset 3600 late.ts");
    // 95443.7 s is where the clock wraps.
    Make(*this, "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -f lavfi -i sine=duration=4 "
                "-c:v libx264 -c:a aac -output_ts_offset 95441 wrap.ts");
    const struct {
        const char* source;
        long frames;
    } sources[] = {{"joined.ts", 100}, {"late.ts", 50}, {"wrap.ts", 100}};
    for (const auto& s : sources) {
        for (const char* ending : {".mp4", ".mkv"}) {
            const std::string ours = std::string("ours") + ending, theirs = std::string("theirs") + ending;
            const std::string name = std::string(s.source) + " to " + ending;
            const ToolRun run = Run(std::string("video ") + s.source + " " + ours + " --look old");
            ASSERT_EQ(run.exitCode, 0) << name << ": " << run.errors;
            Make(*this, std::string("ffmpeg -v error -y -i ") + s.source + " -c:v libx264 -c:a copy " + theirs);
            EXPECT_EQ(VideoFrames(*this, ours), s.frames) << name;
            const Timing mine = TimingOf(*this, ours), ffmpegs = TimingOf(*this, theirs);
            EXPECT_NEAR(mine.fileStart, 0.0, 0.001) << name << ": a file starts at zero";
            EXPECT_NEAR(mine.soundStart - mine.videoStart, ffmpegs.soundStart - ffmpegs.videoStart, 0.04) << name;
            EXPECT_NEAR(mine.soundEnd, ffmpegs.soundEnd, 0.04) << name << ": the sound lasts as long";
            EXPECT_EQ(Shell("ffmpeg -v error -xerror -i " + ours + " -f null -").exitCode, 0) << name << ": it plays";
        }
    }
}

// Containers that need more than a copy of the source's streams, each
// read back and set against ffmpeg's conversion of the same file.
TEST_F(ToolTest, EachContainerGetsItsStreamsInAFormItHolds) {
    MakeFrames(*this, "phone.mp4", "320x240", 50, "-c:v libx264");
    MakeFrames(*this, "pcm.mov", "320x240", 50, "-c:v libx264", "-c:a pcm_s16le");
    std::ofstream(Path("words.srt")) << "1\n00:00:00,500 --> 00:00:01,200\nHello there\n";
    Make(*this, "ffmpeg -v error -y -i phone.mp4 -i words.srt -map 0 -map 1 -c copy -c:s mov_text movtext.mp4");
    // An editor's Matroska file: ASS subtitles with their font, and a cover.
    Make(*this, "ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120 -frames 1 cover.jpg && printf 'font bytes' > "
                "Title.ttf && ffmpeg -v error -y -i phone.mp4 -i words.srt -map 0 -map 1 -c copy -c:s ass -attach Title.ttf "
                "-metadata:s:t:0 mimetype=application/x-truetype-font -attach cover.jpg -metadata:s:t:1 mimetype=image/jpeg "
                "edited.mkv");
    const struct {
        const char* source;
        const char* out;
        const char* theirs;  // ffmpeg's conversion's options
        const char* streams;  // codecs as ffprobe names them, by stream
        const char* said;     // in the run's lines
    } cases[] = {
        // AVI holds decoding times only: its frames in step with the sound.
        {"phone.mp4", "out.avi", "-c:v libx264 -c:a copy", "h264,aac", ""},
        {"phone.mp4", "out.webm", "", "vp9,opus", "out.webm: its container cannot hold the sound of stream 1 (aac), encoded as libopus"},
        {"movtext.mp4", "out.mkv", "-c:v libx264 -c:a copy -c:s ass", "h264,aac,ass", ""},
        {"pcm.mov", "out.ts", "-c:v libx264", "h264,mp2", "out.ts: its container cannot hold the sound of stream 1 (pcm_s16le), encoded as mp2"},
        {"edited.mkv", "out.mkv", "-map 0 -c:v libx264 -c:a copy -c:s copy", "h264,aac,ass,ttf,mjpeg", ""},
        {"edited.mkv", "out.mp4", "-c:v libx264 -c:a copy", "h264,aac,mov_text,mjpeg",
         "out.mp4: its container cannot hold the attached file Title.ttf (stream 3), left out; .mkv holds them"},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.source) + " to " + c.out;
        const ToolRun run = Run(std::string("video ") + c.source + " " + c.out);
        ASSERT_EQ(run.exitCode, 0) << name << ": " << run.errors;
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << name << ": " << run.errors;
        // Each stream once (an MPEG-TS lists them again in its program).
        std::istringstream listed(Probe(*this, c.out, "stream=codec_name"));
        std::string streams;
        const long count = std::atol(Probe(*this, c.out, "format=nb_streams").c_str());
        std::string line;
        for (long i = 0; i < count && std::getline(listed, line);) {
            if (!line.empty()) streams += line + ",", ++i;
        }
        EXPECT_EQ(streams, std::string(c.streams) + ",") << name;
        EXPECT_EQ(VideoFrames(*this, c.out), 50) << name;
        const std::string theirs = std::string("theirs") + fs::path(c.out).extension().string();
        Make(*this, std::string("ffmpeg -v error -y -i ") + c.source + " " + c.theirs + " " + theirs);
        const Timing mine = TimingOf(*this, c.out), ffmpegs = TimingOf(*this, theirs);
        EXPECT_NEAR(mine.soundStart - mine.videoStart, ffmpegs.soundStart - ffmpegs.videoStart, 0.04) << name;
        EXPECT_NEAR(mine.soundEnd - mine.soundStart, ffmpegs.soundEnd - ffmpegs.soundStart, 0.04) << name;
        // Sound that decodes, not a stream of data.
        const ToolRun sound = Shell(std::string("ffmpeg -v error -xerror -i ") + c.out + " -map 0:a -f s16le -");
        EXPECT_EQ(sound.exitCode, 0) << name << ": " << sound.errors;
        EXPECT_GT(sound.output.size(), 44100u * 2 * 3 / 2) << name << ": about two seconds of sound";
        // Subtitles as text, as ffmpeg converts them.
        if (std::string(c.streams).find("ass") != std::string::npos || std::string(c.streams).find("mov_text") != std::string::npos) {
            const ToolRun text = Shell(std::string("ffmpeg -v error -i ") + c.out + " -map 0:s -f srt -");
            EXPECT_NE(std::string(text.output.begin(), text.output.end()).find("Hello there"), std::string::npos) << name;
        }
        fs::remove(Path(c.out));
    }
    // The attached file as it was, and the cover a player shows.
    ASSERT_EQ(Run("video edited.mkv kept.mkv").exitCode, 0);
    EXPECT_EQ(Probe(*this, "kept.mkv", "stream_tags=filename,mimetype -select_streams t"),
              "Title.ttf,application/x-truetype-font\n");
    EXPECT_EQ(Shell("ffmpeg -v error -dump_attachment:t:0 dumped.ttf -i kept.mkv -f null - ; cat dumped.ttf").output,
              ReadBytes(Path("Title.ttf")));
    EXPECT_EQ(Probe(*this, "kept.mkv", "stream_disposition=attached_pic -select_streams v:1"), "1\n");
}

// Every container ffmpeg writes, by the first ending it names: the video is
// written with every frame, or refused before any, in one line that names
// why.
TEST_F(ToolTest, EveryContainerFfmpegWritesWorksOrIsRefusedUpFrontSayingWhy) {
    // A size that H.261 and H.263 take too.
    MakeFrames(*this, "clip.mp4", "176x144", 3, "-c:v libx264");
    int worked = 0, refused = 0;
    void* at = nullptr;
    while (const AVOutputFormat* container = av_muxer_iterate(&at)) {
        if (container->extensions == nullptr) continue;
        const std::string ending = std::string(container->extensions).substr(0, std::string(container->extensions).find(','));
        if (av_guess_format(nullptr, ("out." + ending).c_str(), nullptr) != container) continue;  // another owns it
        const std::string out = "out." + ending;
        const ToolRun run = Run("video clip.mp4 " + out);
        const std::string what = std::string(container->name) + " (" + out + "): " + run.errors;
        ASSERT_TRUE(run.exitCode >= 0 && run.exitCode < 128) << "ended by a signal: " << what;
        if (run.exitCode == 0) {
            ++worked;
            EXPECT_TRUE(fs::exists(Path(out))) << what;
            // Raw pictures carry no size to read them back by, and a few
            // containers ffmpeg writes it cannot read.
            const bool readable = Shell("ffprobe -v error " + out).exitCode == 0;
            if (std::string(container->name) != "rawvideo" && (readable || av_find_input_format(container->name) != nullptr)) {
                EXPECT_NE(Probe(*this, out, "stream=codec_type").find("video"), std::string::npos) << what;
            }
        } else {
            ++refused;
            EXPECT_EQ(run.exitCode, 1) << what;
            EXPECT_EQ(run.errors.find("nitrate: " + out + ": "), 0u) << what;
            EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << what;
            EXPECT_EQ(run.errors.find("stopped at"), std::string::npos) << "up front: " << what;
            EXPECT_FALSE(fs::exists(Path(out))) << what;
        }
        EXPECT_TRUE(NoPartIn(*this)) << what;
        fs::remove(Path(out));
    }
    EXPECT_GT(worked, 30);
    EXPECT_GT(refused, 30);
}

// A solid colour as a camera records it without colour tags: HD in BT.709,
// SD in BT.601, as players read untagged video.
TEST_F(ToolTest, UntaggedVideoIsReadInTheColoursOfItsSize) {
    for (const char* size : {"1920x1080", "720x576"}) {
        const std::string matrix = std::string(size) == "1920x1080" ? "bt709" : "bt601";
        Make(*this, std::string("ffmpeg -v error -y -f lavfi -i color=c=0xC81E1E:size=") + size +
                        ":rate=25:duration=0.2 -vf scale=out_color_matrix=" + matrix + ",format=yuv420p -c:v libx264 "
                        "-qp 0 untagged.mp4");
        ASSERT_EQ(Probe(*this, "untagged.mp4", "stream=color_space -select_streams v"), "unknown\n");
        const ToolRun run = Run("video untagged.mp4 out.mkv --codec ffv1 --set s,0,0,0,0,0,0");
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const ToolRun pixel = Shell("ffmpeg -v error -i out.mkv -frames 1 -vf crop=2:2:100:100 -f rawvideo -pix_fmt rgb24 -");
        ASSERT_EQ(pixel.output.size(), 12u) << size;
        const int red[] = {200, 30, 30};
        for (size_t channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(pixel.output[channel], red[channel], 3) << size << " channel " << channel;
        }
    }
}

// An interlaced broadcast's frames: made whole before the effect, as
// ffmpeg's bwdif makes them; or kept as they are and flagged so.
TEST_F(ToolTest, InterlacedVideoIsDeinterlacedOrKeptAsItIsAsked) {
    Make(*this, "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=50:duration=0.8 -vf "
                "tinterlace=interleave_top,setfield=tff -c:v libx264 -flags +ildct+ilme -x264-params tff=1 fields.mkv");
    const ToolRun whole = Run("video fields.mkv whole.mkv --codec ffv1 --set s,0,0,0,0,0,0");
    ASSERT_EQ(whole.exitCode, 0) << whole.errors;
    EXPECT_NE(whole.errors.find("20 frames of 720x576, deinterlaced, with"), std::string::npos) << whole.errors;
    EXPECT_EQ(Probe(*this, "whole.mkv", "stream=field_order -select_streams v"), "progressive\n");
    const ToolRun ours = Shell("ffmpeg -v error -i whole.mkv -f rawvideo -pix_fmt rgb24 -");
    const ToolRun theirs = Shell("ffmpeg -v error -i fields.mkv -vf bwdif=mode=send_frame -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(ours.output.size(), 20u * 720 * 576 * 3);
    EXPECT_TRUE(ours.output == theirs.output) << "the frames ffmpeg's bwdif makes";
    const ToolRun kept = Run("video fields.mkv kept.mkv --keep-fields --set s,0,0,0,0,0,0");
    ASSERT_EQ(kept.exitCode, 0) << kept.errors;
    EXPECT_EQ(kept.errors.find("deinterlaced"), std::string::npos) << kept.errors;
    EXPECT_EQ(Probe(*this, "kept.mkv", "stream=field_order -select_streams v"), Probe(*this, "fields.mkv", "stream=field_order -select_streams v"));
}

// OUT as a link: the file it links to is written and the link stays; a
// file its user may write (as root, one writable by its group only) is
// replaced, one without any write permission is refused.
TEST_F(ToolTest, VideoWritesThroughALinkAndIntoAFileItsUserMayWrite) {
    MakeFrames(*this, "clip.mp4", "64x48", 5, "-c:v libx264");
    fs::create_symlink("real.mp4", Path("link.mp4"));
    fs::create_symlink("later.mp4", Path("dangling.mp4"));
    for (const char* link : {"link.mp4", "dangling.mp4"}) {
        if (std::string(link) == "link.mp4") std::ofstream(Path("real.mp4")) << "old";
        const ToolRun run = Run(std::string("video clip.mp4 ") + link);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(fs::is_symlink(Path(link))) << link;
        EXPECT_EQ(VideoPackets(*this, link), 5) << link;
    }
    EXPECT_TRUE(fs::exists(Path("later.mp4")));
    std::ofstream(Path("group.mp4")) << "old";
    fs::permissions(Path("group.mp4"), fs::perms::owner_read | fs::perms::group_read | fs::perms::group_write | fs::perms::others_read);
    const ToolRun group = Run("video clip.mp4 group.mp4");
    if (geteuid() == 0) {
        EXPECT_EQ(group.exitCode, 0) << group.errors;
        EXPECT_EQ(VideoPackets(*this, "group.mp4"), 5);
    } else {
        EXPECT_NE(group.errors.find("group.mp4: is read-only"), std::string::npos) << group.errors;
    }
}

// What a user sees when a run cannot be made or is cut short, one line
// each: naming the file and the real cause.
TEST_F(ToolTest, EachVideoProblemIsToldInOneLineNamingTheFileAndItsCause) {
#ifdef NITRATE_VIDEO_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
#endif
    MakeFrames(*this, "clip.mp4", "320x240", 50, "-c:v libx264");
    Make(*this, "ffmpeg -v error -y -i clip.mp4 -c copy clip.mkv && head -c $(( $(stat -c %s clip.mkv) / 2 )) clip.mkv > cut.mkv");
    // A recording cut before its sound's first frame, and a picture header
    // that claims a size no decoder takes.
    Make(*this, "ffmpeg -v error -y -i clip.mp4 -c copy -muxdelay 0 clip.ts && head -c 4000 clip.ts > nosound.ts");
    Make(*this, "printf 'YUV4MPEG2 W100000 H100000 F25:1 Ip A1:1 C420jpeg\\nFRAME\\n' > huge.y4m && head -c 1000 /dev/zero >> huge.y4m");
    fs::create_directories(Path("folder"));
    const struct {
        const char* command;
        int exitCode;
        const char* line;  // the run's last line, or its start
        const char* out;   // what is there afterwards, if anything
    } cases[] = {
        {"prlimit --as=300000000 TOOL video clip.mp4 out.mp4", 1,
         "nitrate: clip.mp4: a 320x240 video encoded with libx264 needs about", nullptr},
        {"TOOL video huge.y4m out.mkv", 1, "nitrate: huge.y4m: cannot read it as a video (Picture size 100000x100000 is invalid)\n", nullptr},
        {"TOOL video clip.mp4 folder", 1, "nitrate: folder: is a folder; name the video file to make in it\n", nullptr},
        {"TOOL video cut.mkv out.mkv", 1,
         "nitrate: cut.mkv: is cut short (it ends at ", "out.mkv"},
        {"TOOL video nosound.ts out.mp4", 0,
         "nitrate: nosound.ts: its sound stream 1 (aac) has no sample rate or channels (the file may be cut short), left out\n",
         "out.mp4"},
        {"TOOL video clip.mp4 out.png", 1, "nitrate: out.png: is a picture; for the effect on a picture use nitrate preview", nullptr},
        {"TOOL video clip.mp4 out.wav", 1, "nitrate: out.wav: holds no video (WAV / WAVE (Waveform Audio)); name a video file", nullptr},
        {"TOOL video clip.mp4 out.m3u8", 1, "nitrate: out.m3u8: is written as many files (Apple HTTP Live Streaming)", nullptr},
        {"TOOL video clip.mp4 out.gxf", 1,
         "nitrate: out.gxf: cannot write this video as GXF (General eXchange Format) (unsupported video resolution", nullptr},
        {"TOOL video clip.mp4 out.dv", 1, "nitrate: out.dv: cannot start the dvvideo encoder (Found no DV profile for 320x240", nullptr},
    };
    for (const auto& c : cases) {
        std::string command = c.command;
        command.replace(command.find("TOOL"), 4, kTool);
        const ToolRun run = Shell(command);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.command << ": " << run.errors;
        const std::string expected = c.line;
        if (c.exitCode != 0) {
            EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
            EXPECT_EQ(run.errors.compare(0, expected.size(), expected), 0) << c.command << ": " << run.errors;
        } else {
            EXPECT_NE(run.errors.find(expected), std::string::npos) << c.command << ": " << run.errors;
        }
        if (c.out != nullptr) {
            EXPECT_GT(VideoPackets(*this, c.out), 0) << c.command;
            fs::remove(Path(c.out));
        }
        EXPECT_FALSE(fs::exists(Path("out.mp4")) || fs::exists(Path("out.mkv")) || fs::exists(Path("out.png"))) << c.command;
        EXPECT_TRUE(NoPartIn(*this)) << c.command;
    }
    // The frames before the cut: written, and counted in the line.
    const ToolRun cut = Run("video cut.mkv out.mkv");
    const std::regex counted(R"(the ([0-9]+) frames before the cut are in out.mkv\n$)");
    std::smatch frames;
    ASSERT_TRUE(std::regex_search(cut.errors, frames, counted)) << cut.errors;
    EXPECT_EQ(VideoPackets(*this, "out.mkv"), std::stol(frames[1]));
}

// A recording at 25 frames a second joined to one at 50: the file reads as
// 4 s at 50, 200 frames, and holds 250. Its progress on a terminal never
// counts more frames written than it has.
TEST_F(ToolTest, ProgressNeverCountsMoreFramesThanTheTotalItShows) {
    Make(*this, "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x180:rate=25:duration=2 -c:v libx264 -preset ultrafast a.ts && "
                "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x180:rate=50:duration=4 -c:v libx264 -preset ultrafast b.ts && "
                "cat a.ts b.ts > rates.ts");
    // script(1) gives the tool a terminal; what it shows there comes out on
    // script's standard output.
    const ToolRun run = Shell("script -qec " + frontend::ShellWord(kTool + " video rates.ts out.mkv --codec ffv1") + " /dev/null");
    std::string shown(run.output.begin(), run.output.end());
    std::replace(shown.begin(), shown.end(), '\r', '\n');
    EXPECT_NE(shown.find("250 frames of 320x180"), std::string::npos) << shown;
    const std::regex counted(R"(([0-9]+) of ([0-9]+) frames written)");
    int lines = 0;
    for (std::sregex_iterator at(shown.begin(), shown.end(), counted), end; at != end; ++at, ++lines) {
        EXPECT_LE(std::stol((*at)[1]), std::stol((*at)[2])) << at->str();
    }
    EXPECT_GT(lines, 0) << "the progress showed: " << shown;
}

}  // namespace
}  // namespace nitrate::tool
