#pragma once

#include <optional>
#include <string>

#include "frontend/host/effect_host.h"
#include "frontend/painting/speck_sheet.h"
#include "frontend/settings/settings.h"
#include "frontend/time/draw_schedule.h"

namespace nitrate::tool {

// Options shared by the commands that run the effect, each already checked
// by the option parser.
struct EffectArguments {
    frontend::Choices choices;
    std::string speckSheet;  // empty: the built-in one
    int32_t cells = 0;
    // A sheet made already, taken instead of reading speckSheet: for a
    // caller that runs many times with the same sheet.
    std::optional<frontend::SpeckSheet> madeSheet;
};

// What a preview writes.
struct PreviewOutputs {
    bool frames = true;
    bool sheet = true;
    bool webp = true;
};
// The outputs by name, in the order help lists them.
struct PreviewOutputName {
    const char* name;
    bool PreviewOutputs::*wanted;
};
inline constexpr PreviewOutputName kPreviewOutputNames[] = {
    {"frames", &PreviewOutputs::frames}, {"sheet", &PreviewOutputs::sheet}, {"webp", &PreviewOutputs::webp}};
// "frames, sheet or webp" (with "and" for `lastJoin`).
std::string PreviewOutputList(const char* lastJoin);
// "frames,sheet,webp" or some of them; nothing for anything else.
std::optional<PreviewOutputs> ParseOutputs(const std::string& text);

struct PreviewArguments {
    EffectArguments effect;
    std::string picture;  // empty: the built-in one
    int32_t frames = 24;
    int32_t redraws = 0;
    // The game's rates, instead of --redraws: which draws make new frames.
    std::optional<uint32_t> tickRate, drawRate;
    int32_t fps = 12;
    int32_t sheet = 0;  // frames on the contact sheet; 0: every frame, up to 100
    std::string out = "nitrate-preview";
    PreviewOutputs outputs;
};

struct FilterArguments {
    EffectArguments effect;
    int32_t width = 0;
    int32_t height = 0;
};

struct VideoArguments {
    EffectArguments effect;
    std::string input;
    std::string output;
    std::string codec;  // empty: H.264 (libx264)
    int32_t quality = 16;  // x264's constant rate factor: lower is better
    uint64_t memoryBudget = 0;  // bytes the run may take; 0: MemoryBudget()
    unsigned mostThreads = 0;   // 0: as many as the cores and the budget allow
    bool keepFields = false;    // interlaced frames as they are, not deinterlaced
};

inline constexpr int32_t kMostDraws = static_cast<int32_t>(frontend::kMostPreviewDraws);  // frames times (redraws + 1)
inline constexpr int32_t kMostRedraws = static_cast<int32_t>(frontend::kMostRedraws);
inline constexpr int32_t kFastestWebp = 100;  // frames a second
inline constexpr size_t kDefaultSheetTiles = 100;
inline constexpr int32_t kWorstQuality = 51;  // x264's highest rate factor

// The ticks and draws of a preview: at the game's rates where given,
// otherwise a tick and then the redraws for each frame.
frontend::DrawSchedule ScheduleOf(const PreviewArguments& arguments);
// The Draw calls a preview makes.
size_t DrawsOf(const PreviewArguments& arguments);

// Each returns the exit code; bad input throws ToolError.
int RunPreview(const PreviewArguments& arguments);
int RunFilter(const FilterArguments& arguments);
// Why frames of this size do not fit in the memory the filter may take, or
// nothing.
std::optional<std::string> FilterMemoryProblem(int32_t width, int32_t height);
int RunVideo(const VideoArguments& arguments);
int ListLooks();

// The settings the arguments stand for.
frontend::EffectSettings ResolveSettings(const EffectArguments& arguments);
// The user's speck sheet, read and checked (or the one made already);
// nothing for the built-in one.
std::optional<frontend::SpeckSheet> ResolveSheet(const EffectArguments& arguments);

}  // namespace nitrate::tool
