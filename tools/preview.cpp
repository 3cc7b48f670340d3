#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "tools/builtin_picture.h"
#include "tools/commands.h"
#include "tools/tool_error.h"
#include "tools/webp_animation.h"

namespace nitrate::tool {

namespace {

constexpr int32_t kSheetColumns = 4;
constexpr size_t kSheetTiles = 16;
constexpr int32_t kTileWidth = 320;

// Which of `total` frames go on the contact sheet: evenly spread over the run.
std::vector<size_t> SheetFrames(size_t total) {
    std::vector<size_t> picks;
    const size_t count = std::min(total, kSheetTiles);
    for (size_t i = 0; i < count; ++i) picks.push_back(i * total / count);
    return picks;
}

// The picked frames side by side, shrunk by a whole factor to tile width.
RgbImage ContactSheet(const std::vector<RgbImage>& tiles) {
    const RgbImage& first = tiles.front();
    const int32_t factor = std::max(1, (first.width + kTileWidth - 1) / kTileWidth);
    const int32_t tileWidth = first.width / factor, tileHeight = first.height / factor;
    constexpr int32_t kGap = 4;
    const int32_t columns = std::min<int32_t>(kSheetColumns, static_cast<int32_t>(tiles.size()));
    const int32_t rows = (static_cast<int32_t>(tiles.size()) + columns - 1) / columns;
    RgbImage sheet;
    sheet.width = columns * (tileWidth + kGap) + kGap;
    sheet.height = rows * (tileHeight + kGap) + kGap;
    sheet.rgb.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 16);
    for (size_t t = 0; t < tiles.size(); ++t) {
        const int32_t left = kGap + static_cast<int32_t>(t % columns) * (tileWidth + kGap);
        const int32_t top = kGap + static_cast<int32_t>(t / columns) * (tileHeight + kGap);
        for (int32_t y = 0; y < tileHeight; ++y) {
            for (int32_t x = 0; x < tileWidth; ++x) {
                for (int c = 0; c < 3; ++c) {
                    int32_t sum = 0;
                    for (int32_t dy = 0; dy < factor; ++dy) {
                        for (int32_t dx = 0; dx < factor; ++dx) {
                            const size_t at = (static_cast<size_t>(y * factor + dy) * first.width +
                                               static_cast<size_t>(x * factor + dx)) * 3 + c;
                            sum += tiles[t].rgb[at];
                        }
                    }
                    sheet.rgb[(static_cast<size_t>(top + y) * sheet.width + static_cast<size_t>(left + x)) * 3 + c] =
                        static_cast<uint8_t>(sum / (factor * factor));
                }
            }
        }
    }
    return sheet;
}

}  // namespace

int RunPreview(const PreviewArguments& arguments) {
    const EffectOptions options = ResolveEffect(arguments.effect);
    if (arguments.frames < 1 || arguments.frames > 100000) throw ToolError("--frames must be from 1 to 100000");
    if (arguments.redraws < 0 || arguments.redraws > 1000) throw ToolError("--redraws must be from 0 to 1000");
    if (arguments.fps < 1 || arguments.fps > 1000) throw ToolError("--fps must be from 1 to 1000");
    const RgbImage source = arguments.picture.empty() ? BuiltInPicture() : ReadPngRgb(arguments.picture);
    ToolHost host(source.width, source.height, ResolveSheet(arguments.effect), options);

    // Every input is checked by now: nothing is written before this point.
    namespace fs = std::filesystem;
    std::error_code failure;
    fs::create_directories(arguments.out, failure);
    if (failure) throw ToolError(arguments.out + ": cannot create (" + failure.message() + ")");
    const size_t total = static_cast<size_t>(arguments.frames) * static_cast<size_t>(arguments.redraws + 1);
    const std::vector<size_t> sheetFrames = SheetFrames(total);
    std::vector<RgbImage> tiles;
    WebpAnimation animation(source.width, source.height, 1000 / arguments.fps);
    size_t written = 0;
    for (int32_t frame = 0; frame < arguments.frames; ++frame) {
        host.Tick();
        for (int32_t draw = 0; draw <= arguments.redraws; ++draw) {
            RgbImage picture = source;  // the host hands over a freshly built screen every time
            host.Draw(picture);
            char name[32];
            std::snprintf(name, sizeof name, "frame-%04zu.png", ++written);
            WritePngRgb((fs::path(arguments.out) / name).string(), picture);
            animation.Add(picture);
            if (std::find(sheetFrames.begin(), sheetFrames.end(), written - 1) != sheetFrames.end()) {
                tiles.push_back(std::move(picture));
            }
        }
    }
    WritePngRgb((fs::path(arguments.out) / "contact-sheet.png").string(), ContactSheet(tiles));
    animation.Write((fs::path(arguments.out) / "preview.webp").string());
    std::fprintf(stderr, "nitrate: %zu frames of %dx%d with \"%s\" in %s/ (frame-NNNN.png, contact-sheet.png, preview.webp)\n",
                 written, source.width, source.height, options.setCommand.c_str(), arguments.out.c_str());
    return 0;
}

}  // namespace nitrate::tool
