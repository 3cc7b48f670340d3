#include "frontend/looks.h"
#include "tools/commands.h"
#include "tools/png_io.h"
#include "tools/tool_error.h"

#include <cstdio>

namespace nitrate::tool {

frontend::EffectSettings ResolveSettings(const EffectArguments& arguments) {
    using namespace frontend;
    const std::string lookName = arguments.look.empty() ? kDefaultLook : arguments.look;
    EffectSettings settings = SettingsForLook(FindLook(lookName).value());
    if (!arguments.setCommand.empty()) {
        // A set command of one's own is the plug-in's look: no toning, no vignette.
        settings.setCommand = arguments.setCommand;
        settings.tone = Tone{};
        settings.vignette = 0.0;
    }
    if (!arguments.tone.empty()) settings.tone = ParseTone(arguments.tone).value();
    if (arguments.vignette) settings.vignette = *arguments.vignette;
    settings.scale = ParseScale(arguments.scale).value();
    settings.everyDraw = arguments.everyDraw;
    settings.seed = arguments.seed;
    return settings;
}

std::optional<frontend::SpeckSheet> ResolveSheet(const EffectArguments& arguments) {
    if (arguments.spriteSheet.empty()) return std::nullopt;
    RgbaImage image = ReadPngRgba(arguments.spriteSheet, [&](int32_t width, int32_t height) {
        if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > (uint64_t{64} << 20)) {
            throw ToolError(arguments.spriteSheet + ": a " + std::to_string(width) + "x" + std::to_string(height) +
                            " sheet is too large for speck sprites");
        }
    });
    const int32_t width = image.width;
    auto sheet = frontend::SheetFromImage(std::move(image), arguments.cells);
    if (!sheet) {
        throw ToolError(arguments.spriteSheet + ": a sheet " + std::to_string(width) +
                        " pixels wide cannot hold " + std::to_string(arguments.cells) +
                        " cells of equal width side by side");
    }
    return sheet;
}

int ListLooks() {
    std::printf("%-8s %-18s %-7s %-8s %s\n", "look", "set command", "tone", "vignette", "description");
    for (const frontend::Look& look : frontend::Looks()) {
        std::printf("%-8s %-18s %-7s %-8.2f %s\n", look.name, look.setCommand, look.tone, look.vignette,
                    look.description);
    }
    return 0;
}

}  // namespace nitrate::tool
