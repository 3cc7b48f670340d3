#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>

#include "tools/commands.h"
#include "tools/tool_error.h"

namespace nitrate::tool {

namespace {

void ParseSize(const std::string& text, int32_t& width, int32_t& height) {
    static const std::regex shape("([0-9]{1,6})x([0-9]{1,6})");
    std::smatch match;
    if (!std::regex_match(text, match, shape)) {
        throw ToolError("--size \"" + text + "\" is not WIDTHxHEIGHT, such as 640x480");
    }
    width = std::stoi(match[1].str());
    height = std::stoi(match[2].str());
}

// Reads up to `size` bytes, stopping only at the end of the input.
size_t ReadFully(uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const size_t got = std::fread(data + done, 1, size - done, stdin);
        if (got == 0) break;
        done += got;
    }
    return done;
}

class Progress {
public:
    Progress() : shown_(isatty(STDERR_FILENO) != 0), start_(Clock::now()), last_(start_) {}

    void Frame(long frames) {
        if (!shown_) return;
        const auto now = Clock::now();
        if (now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        Show(frames, now);
    }

    void Done(long frames) {
        if (!shown_) return;
        Show(frames, Clock::now());
        std::fputc('\n', stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    void Show(long frames, Clock::time_point now) const {
        const double seconds = std::chrono::duration<double>(now - start_).count();
        std::fprintf(stderr, "\rnitrate: %ld frames, %.1f frames/s ", frames,
                     seconds > 0 ? frames / seconds : 0.0);
    }
    bool shown_;
    Clock::time_point start_, last_;
};

}  // namespace

int RunFilter(const FilterArguments& arguments) {
    int32_t width = 0, height = 0;
    ParseSize(arguments.size, width, height);
    const EffectOptions options = ResolveEffect(arguments.effect);
    ToolHost host(width, height, ResolveSheet(arguments.effect), options);

    RgbImage frame;
    frame.width = width;
    frame.height = height;
    frame.rgb.resize(static_cast<size_t>(width) * height * 3);
    Progress progress;
    long frames = 0;
    for (;;) {
        const size_t got = ReadFully(frame.rgb.data(), frame.rgb.size());
        if (got == 0) break;
        if (got < frame.rgb.size()) {
            std::fflush(stdout);
            progress.Done(frames);
            throw ToolError("frame " + std::to_string(frames + 1) + " is short: " + std::to_string(got) +
                            " of " + std::to_string(frame.rgb.size()) + " bytes; the " +
                            std::to_string(frames) + " complete frames before it were written");
        }
        host.Tick();
        host.Draw(frame);
        if (std::fwrite(frame.rgb.data(), 1, frame.rgb.size(), stdout) != frame.rgb.size()) {
            throw ToolError("cannot write frame " + std::to_string(frames + 1) + " to standard output");
        }
        ++frames;
        progress.Frame(frames);
    }
    if (std::ferror(stdin)) throw ToolError("cannot read standard input");
    if (std::fflush(stdout) != 0) throw ToolError("cannot write to standard output");
    progress.Done(frames);
    return 0;
}

}  // namespace nitrate::tool
