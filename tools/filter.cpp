/*
 * Runs the effect over a stream of raw frames, from standard input to standard output, holding one
 * frame at a time. RunFilter compares the memory needed with the budget, then Filter loops: read a
 * full frame, tick, draw in place, write. A failure leaves as a ToolError, and running out of
 * memory is reported with the same figures as the check made beforehand.
 */
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "frontend/settings/memory_check.h"
#include "tools/commands.h"
#include "tools/memory_budget.h"
#include "tools/progress.h"
#include "tools/tool_error.h"

namespace nitrate::tool {

namespace {

// Reads up to `size` bytes, stopping only at the end of the input.
size_t ReadFully(uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const size_t got = std::fread(data + done, 1, size - done, stdin);
        // Zero means the end of input or a read error; Filter asks ferror which it was, after its
        // loop.
        if (got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace

namespace {

// The filter holds the frame it reads and the effect's own.
uint64_t FilterNeeds(int32_t width, int32_t height) { return 2 * RgbBytes(width, height); }

std::string Filtering(int32_t width, int32_t height) { return "filtering " + frontend::SizedThing("frame", width, height); }

int Filter(const FilterArguments& arguments) {
    // Refused before any input is read, as raw pixel bytes would flood the terminal.
    if (isatty(STDOUT_FILENO) != 0) {
        throw ToolError("standard output is a terminal: send the frames to a file or a pipe, such as "
                        "\"nitrate filter ... > out.rgb\"");
    }
    const frontend::EffectSettings settings = ResolveSettings(arguments.effect);
    frontend::EffectHost host(arguments.width, arguments.height, settings, ResolveSheet(arguments.effect));

    std::vector<uint8_t> frame(RgbBytes(arguments.width, arguments.height));
    Progress progress;
    long frames = 0;
    for (;;) {
        const size_t got = ReadFully(frame.data(), frame.size());
        if (got == 0) break;
        if (got < frame.size()) {
            // The complete frames still in stdio's buffer go out first, so the message can say
            // they were written. With three whole frames and a part of another, it names frame 4.
            std::fflush(stdout);
            progress.Finish(frames);
            const std::string before = frames == 0 ? "there was no complete frame before it"
                                                   : "the " + Frames(frames) + (frames == 1 ? " before it was written" : " before it were written");
            throw ToolError("frame " + std::to_string(frames + 1) + " is short: " + std::to_string(got) + " of " +
                            std::to_string(frame.size()) + " bytes; " + before);
        }
        // One tick for each frame read, before its draw; the draw changes the same buffer that is
        // then written.
        host.Tick();
        host.DrawInBands(frame.data());
        if (std::fwrite(frame.data(), 1, frame.size(), stdout) != frame.size()) {
            throw ToolError("cannot write frame " + std::to_string(frames + 1) + " to standard output");
        }
        progress.Update(++frames);
    }
    if (std::ferror(stdin)) throw ToolError("cannot read standard input");
    // A buffered write can fail as late as this flush, on a full disk for instance, so success is
    // returned after it.
    if (std::fflush(stdout) != 0) throw ToolError("cannot write to standard output");
    progress.Finish(frames);
    return 0;
}

}  // namespace

std::optional<std::string> FilterMemoryProblem(int32_t width, int32_t height) {
    return frontend::MemoryProblem(Filtering(width, height), FilterNeeds(width, height), BudgetHere());
}

int RunFilter(const FilterArguments& arguments) {
    if (auto problem = FilterMemoryProblem(arguments.width, arguments.height)) throw ToolError(*problem);
    try {
        return Filter(arguments);
    } catch (const std::bad_alloc&) {
        const int32_t width = arguments.width, height = arguments.height;
        throw ToolError(frontend::RanOutOfMemory(Filtering(width, height), FilterNeeds(width, height), BudgetHere()));
    }
}

}  // namespace nitrate::tool
