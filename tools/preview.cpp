#include <tbb/global_control.h>
#include <tbb/parallel_pipeline.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "frontend/painting/builtin_picture.h"
#include "frontend/settings/checks.h"
#include "frontend/settings/memory_check.h"
#include "tools/commands.h"
#include "tools/contact_sheet.h"
#include "tools/in_flight.h"
#include "tools/memory_budget.h"
#include "tools/picture_io.h"
#include "tools/png_io.h"
#include "tools/progress.h"
#include "tools/tool_error.h"
#include "tools/webp_animation.h"

namespace nitrate::tool {

namespace {

namespace fs = std::filesystem;


// How the run fits the machine: encoders at once, from its cores and its
// memory budget.
struct Plan {
    size_t draws;
    size_t tiles;
    size_t encoders;
    std::string what;  // the preview, in words
    uint64_t needed;   // bytes it holds at most
};

std::string SizeText(int32_t width, int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

Plan PlanRun(const PreviewArguments& arguments, int32_t width, int32_t height, const std::string& source) {
    if (auto problem = frontend::PictureSizeProblem(width, height)) throw ToolError(source + ": " + *problem);
    Plan plan;
    plan.draws = DrawsOf(arguments);
    plan.tiles = arguments.sheet > 0 ? std::min<size_t>(static_cast<size_t>(arguments.sheet), plan.draws)
                                     : std::min(plan.draws, kDefaultSheetTiles);
    const WebpAnimation animation(width, height, plan.draws, 1);
    const uint64_t picture = RgbBytes(width, height);
    // The source, the contact sheet and the encoded animation stay for the
    // whole run; each encoder holds a frame and the WebP encoder's memory.
    const PreviewOutputs& outputs = arguments.outputs;
    const uint64_t fixed = picture + (outputs.sheet ? ContactSheet::BytesFor(width, height, plan.tiles) : 0) +
                           (outputs.webp ? animation.StoredBytes() : 0);
    const uint64_t perEncoder = picture + (outputs.webp ? WebpAnimation::WorkingBytes(animation.width(), animation.height()) : 0);
    const MemoryBudget budget = BudgetHere();
    plan.what = frontend::SizedThing("preview", width, height) + " of " + Frames(static_cast<long>(plan.draws));
    plan.needed = fixed + perEncoder;
    if (auto problem = frontend::MemoryProblem(plan.what, plan.needed, budget)) throw ToolError(source + ": " + *problem);
    // Encoders as many as the cores, or as the memory left holds.
    plan.encoders = std::min<size_t>(ThreadsWithin(perEncoder, budget.bytes), plan.draws);
    plan.encoders = std::max<size_t>(1, std::min<size_t>(plan.encoders, (budget.bytes - fixed) / perEncoder));
    plan.needed = fixed + perEncoder * plan.encoders;
    return plan;
}

bool IsOwnFile(const std::string& name) {
    // Only names this tool writes: its frames, and its temporaries.
    static const std::regex own(R"((frame-[0-9]{4,}\.png|contact-sheet\.png|preview\.webp)(\.part)?)");
    return std::regex_match(name, own);
}

// The folder exists, takes files, and has room for the run; the frames of
// an earlier run are removed, so none of them is mistaken for this run's.
void PrepareFolder(const std::string& folder, uint64_t bytesToWrite) {
    std::error_code failure;
    fs::create_directories(folder, failure);
    if (failure) throw ToolError(folder + ": cannot create (" + failure.message() + ")");
    if (!fs::is_directory(folder, failure)) throw ToolError(folder + ": not a folder");
    // Whether it takes files at all first: a folder that does not reports
    // no room either.
    const std::string probe = (fs::path(folder) / ".nitrate-write-test").string();
    WriteFileAtomically(probe, "", 0);
    fs::remove(probe, failure);
    const fs::space_info space = fs::space(folder, failure);
    if (!failure && space.available < bytesToWrite) {
        throw ToolError(folder + ": the preview needs about " + HumanBytes(bytesToWrite) + ", and only " +
                        HumanBytes(space.available) + " is free there");
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
        if (entry.is_regular_file() && IsOwnFile(entry.path().filename().string())) fs::remove(entry.path(), failure);
    }
}

// Which draws go on the contact sheet: `tiles` of them, spread evenly, in order.
std::vector<size_t> SheetPositions(size_t draws, size_t tiles) {
    std::vector<size_t> position(draws, SIZE_MAX);
    for (size_t tile = 0; tile < tiles; ++tile) position[tile * draws / tiles] = tile;
    return position;
}

// A draw's label on the contact sheet: its new frame, and which redraw of
// it; the redraws before any tick have no frame.
class DrawLabels {
public:
    std::string Next(bool newFrame) {
        redraw_ = newFrame ? 0 : redraw_ + 1;
        frame_ += newFrame ? 1 : 0;
        const std::string redraw = "redraw " + std::to_string(redraw_);
        if (frame_ == 0) return redraw;
        return redraw_ == 0 ? std::to_string(frame_) : std::to_string(frame_) + " " + redraw;
    }

private:
    size_t frame_ = 0;
    size_t redraw_ = 0;
};

struct Job {
    size_t draw = 0;
    frontend::RgbImage picture;
    std::string label;
};

}  // namespace

frontend::DrawSchedule ScheduleOf(const PreviewArguments& arguments) {
    if (!arguments.tickRate && !arguments.drawRate) return {1, static_cast<uint32_t>(arguments.redraws) + 1};
    const frontend::DrawSchedule fallback = frontend::DefaultRates();
    return {arguments.tickRate.value_or(fallback.tickRate), arguments.drawRate.value_or(fallback.drawRate)};
}

size_t DrawsOf(const PreviewArguments& arguments) {
    const size_t frames = static_cast<size_t>(arguments.frames);
    return arguments.tickRate || arguments.drawRate ? frames : frames * static_cast<size_t>(arguments.redraws + 1);
}

std::string PreviewOutputList(const char* lastJoin) {
    std::string list;
    const size_t count = std::size(kPreviewOutputNames);
    for (size_t i = 0; i < count; ++i) {
        list += std::string(i == 0 ? "" : i + 1 == count ? std::string(" ") + lastJoin + " " : ", ") +
                kPreviewOutputNames[i].name;
    }
    return list;
}

std::optional<PreviewOutputs> ParseOutputs(const std::string& text) {
    PreviewOutputs outputs{false, false, false};
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string name = text.substr(at, comma - at);
        const auto known = std::find_if(std::begin(kPreviewOutputNames), std::end(kPreviewOutputNames),
                                        [&](const PreviewOutputName& output) { return name == output.name; });
        if (known == std::end(kPreviewOutputNames)) return std::nullopt;
        outputs.*known->wanted = true;
        at = comma + 1;
    }
    return outputs;
}

namespace {

int Preview(const PreviewArguments& arguments, Plan& plan) {
    const PreviewOutputs& wanted = arguments.outputs;
    if (!wanted.frames && !wanted.sheet && !wanted.webp) throw ToolError("nothing to write: every output is left out");
    const frontend::EffectSettings settings = ResolveSettings(arguments.effect);
    auto userSheet = ResolveSheet(arguments.effect);
    const std::string source = arguments.picture.empty() ? "the built-in picture" : arguments.picture;
    const RgbImage picture = arguments.picture.empty()
                                 ? frontend::BuiltInPicture()
                                 : ReadPicture(arguments.picture, [&](int32_t width, int32_t height) {
                                       plan = PlanRun(arguments, width, height, source);
                                   });
    if (arguments.picture.empty()) plan = PlanRun(arguments, picture.width, picture.height, source);

    const PreviewOutputs& outputs = arguments.outputs;
    WebpAnimation animation(outputs.webp ? picture.width : 1, outputs.webp ? picture.height : 1,
                            plan.draws, 1000 / arguments.fps);
    ContactSheet sheet(outputs.sheet ? picture.width : 1, outputs.sheet ? picture.height : 1, plan.tiles);
    // Grain leaves deflate little to find: a frame is about its pixels. The
    // animation is about half a byte a pixel at its quality.
    const uint64_t frameBytes = RgbBytes(picture.width, picture.height) + 4096;
    PrepareFolder(arguments.out, (outputs.frames ? frameBytes * plan.draws : 0) +
                                     (outputs.sheet ? RgbBytes(sheet.image().width, sheet.image().height) : 0) +
                                     (outputs.webp ? animation.StoredBytes() / 2 : 0));

    frontend::EffectHost host(picture.width, picture.height, settings, std::move(userSheet));
    const std::vector<size_t> sheetPosition = SheetPositions(plan.draws, plan.tiles);
    const fs::path folder(arguments.out);
    Progress progress(static_cast<long>(plan.draws));
    size_t drawn = 0, written = 0;
    const frontend::DrawSchedule schedule = ScheduleOf(arguments);
    DrawLabels labels;
    InFlight<Job> jobs;
    // No more threads than the plan has memory for.
    const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, plan.encoders + 1);
    // The effect runs in order, one frame after another; each frame is then
    // encoded on its own, on as many cores as the plan allows.
    tbb::parallel_pipeline(
        plan.encoders + 1,
        tbb::make_filter<void, Job*>(tbb::filter_mode::serial_in_order,
                                     [&](tbb::flow_control& control) -> Job* {
                                         if (drawn == plan.draws) {
                                             control.stop();
                                             return nullptr;
                                         }
                                         const uint64_t ticks = frontend::TicksBeforeDraw(schedule, drawn);
                                         for (uint64_t tick = 0; tick < ticks; ++tick) host.Tick();
                                         // The host hands over a freshly built screen every time.
                                         auto job = std::make_unique<Job>(
                                             Job{drawn, picture, labels.Next(ticks > 0 || settings.everyDraw)});
                                         ++drawn;
                                         host.DrawInBands(job->picture.rgb.data());
                                         return jobs.Hold(std::move(job));
                                     }) &
            tbb::make_filter<Job*, Job*>(tbb::filter_mode::parallel,
                                         [&](Job* job) {
                                             if (outputs.frames) {
                                                 WritePngRgb((folder / frontend::PreviewFrameName(job->draw)).string(),
                                                             job->picture);
                                             }
                                             if (outputs.webp) animation.Encode(job->draw, job->picture);
                                             if (outputs.sheet && sheetPosition[job->draw] != SIZE_MAX) {
                                                 sheet.Place(sheetPosition[job->draw], job->picture,
                                                             job->label);
                                             }
                                             return job;
                                         }) &
            tbb::make_filter<Job*, void>(tbb::filter_mode::serial_out_of_order, [&](Job* job) {
                jobs.Take(job);
                progress.Update(static_cast<long>(++written));
            }));
    progress.Finish(static_cast<long>(written));
    if (outputs.sheet) WritePngRgb((folder / "contact-sheet.png").string(), sheet.image());
    if (outputs.webp) animation.Write((folder / "preview.webp").string());

    std::string files;
    for (auto [made, name] : {std::pair{outputs.frames, "frame-NNNN.png"}, std::pair{outputs.sheet, "contact-sheet.png"},
                              std::pair{outputs.webp, "preview.webp"}}) {
        if (made) files += (files.empty() ? "" : ", ") + std::string(name);
    }
    std::fprintf(stderr, "nitrate: %s of %s with \"%s\" (%s) in %s/: %s\n", Frames(static_cast<long>(plan.draws)).c_str(),
                 SizeText(picture.width, picture.height).c_str(), host.sentCommand().c_str(),
                 frontend::SettingsInWords(host.Used(), frontend::kToolHost).c_str(), arguments.out.c_str(),
                 files.c_str());
    if (outputs.webp && animation.shrink() > 1) {
        // The side limit asks for this much; beyond it the pixel budget did.
        const int32_t longest = std::max(picture.width, picture.height);
        const int32_t forSides = (longest + WebpAnimation::kLargestSide - 1) / WebpAnimation::kLargestSide;
        const std::string reason =
            animation.shrink() <= forSides
                ? "WebP pictures are at most " + std::to_string(WebpAnimation::kLargestSide) + " pixels on a side"
                : "the animation is kept below " + std::to_string(WebpAnimation::kMostPixels >> 20) +
                      " million pixels over all frames";
        std::fprintf(stderr, "nitrate: preview.webp is %s, scaled down by %d: %s\n",
                     SizeText(animation.width(), animation.height()).c_str(), animation.shrink(), reason.c_str());
    }
    return 0;
}

}  // namespace

int RunPreview(const PreviewArguments& arguments) {
    Plan plan{};
    // The folders of --out that this run makes: from the folder itself up
    // to the first that is there already.
    std::vector<fs::path> made;
    std::error_code failure;
    for (fs::path folder = fs::absolute(arguments.out, failure).lexically_normal();
         !failure && !folder.empty() && !fs::exists(folder, failure) && folder != folder.parent_path();
         folder = folder.parent_path()) {
        if (folder.has_filename()) made.push_back(folder);
    }
    try {
        try {
            return Preview(arguments, plan);
        } catch (const std::bad_alloc&) {
            const std::string source = arguments.picture.empty() ? "the built-in picture" : arguments.picture;
            throw ToolError(source + ": " + frontend::RanOutOfMemory(plan.what.empty() ? "reading it" : plan.what,
                                                                      plan.needed, BudgetHere()));
        }
    } catch (...) {
        // A refused run leaves no folder of its own behind, if it is empty
        // (fs::remove takes no folder with files).
        for (const fs::path& folder : made) {
            if (!fs::remove(folder, failure)) break;
        }
        throw;
    }
}

}  // namespace nitrate::tool
