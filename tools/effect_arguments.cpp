/*
 * Turns the parsed effect options into what the effect runs on, and prints the table of looks. A
 * speck sheet comes ready made or from a PNG whose size is checked against the cell count.
 */
#include "frontend/settings/checks.h"
#include "frontend/settings/looks.h"
#include "tools/commands.h"
#include "tools/png_io.h"
#include "tools/tool_error.h"

#include <cstdio>

namespace nitrate::tool {

frontend::EffectSettings ResolveSettings(const EffectArguments& arguments) {
    return frontend::Resolve(arguments.choices);
}

std::optional<frontend::SpeckSheet> ResolveSheet(const EffectArguments& arguments) {
    // A sheet already made wins over a path; with neither, the caller gets nullopt.
    if (arguments.madeSheet) return arguments.madeSheet;
    if (arguments.speckSheet.empty()) return std::nullopt;
    RgbaImage image = ReadPngRgba(arguments.speckSheet, [&](int32_t width, int32_t height) {
        if (auto problem = frontend::SheetSizeProblem(width, height, arguments.cells)) {
            throw ToolError(arguments.speckSheet + ": " + *problem);
        }
    });
    // value() relies on the size callback above having refused a sheet that does not divide into
    // cells.
    return frontend::SheetFromImage(std::move(image), arguments.cells).value();
}

int ListLooks() {
    std::printf("%-8s %-18s %-7s %-8s %s\n", "look", "set command", "tone", "vignette", "description");
    for (const frontend::Look& look : frontend::Looks()) {
        std::printf("%-8s %-18s %-7s %-8.2f %s\n", look.name, frontend::FormatSetCommand(look.values).c_str(),
                    look.tone.name.c_str(), look.vignette, look.description);
    }
    return 0;
}

}  // namespace nitrate::tool
