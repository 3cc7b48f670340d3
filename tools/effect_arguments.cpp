#include "tools/commands.h"
#include "tools/looks.h"
#include "tools/tool_error.h"

#include <cstdio>

namespace nitrate::tool {

EffectOptions ResolveEffect(const EffectArguments& arguments) {
    EffectOptions options;
    options.setCommand = kDefaultSetCommand;
    if (!arguments.look.empty()) {
        const auto look = FindLook(arguments.look);
        if (!look) throw ToolError("no look named \"" + arguments.look + "\" (see: nitrate looks)");
        options.setCommand = look->setCommand;
    }
    if (!arguments.setCommand.empty()) options.setCommand = arguments.setCommand;
    if (const auto problem = SetCommandProblem(options.setCommand)) throw ToolError(*problem);
    if (SeedStandsStill(arguments.seed)) {
        throw ToolError("the seed must not be " + std::to_string(arguments.seed) +
                        ": the generator would stand still");
    }
    options.everyDraw = arguments.everyDraw;
    options.seed = arguments.seed;
    return options;
}

SpeckSheet ResolveSheet(const EffectArguments& arguments) {
    if (arguments.spriteSheet.empty()) return BuiltInSpeckSheet();
    return LoadSpeckSheet(arguments.spriteSheet, arguments.cells);
}

int ListLooks() {
    std::printf("%-9s %-20s %s\n", "look", "set command", "description");
    for (const Look& look : Looks()) {
        std::printf("%-9s %-20s %s\n", look.name, look.setCommand, look.description);
    }
    return 0;
}

}  // namespace nitrate::tool
