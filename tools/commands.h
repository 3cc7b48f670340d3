#pragma once

#include <optional>
#include <string>

#include "tools/tool_host.h"

namespace nitrate::tool {

// Options shared by the commands that run the effect.
struct EffectArguments {
    std::string setCommand;  // empty: from the look, or the default
    std::string look;
    bool everyDraw = false;
    uint32_t seed = 1;
    std::string spriteSheet;
    int32_t cells = 0;
};

struct PreviewArguments {
    EffectArguments effect;
    std::string picture;  // empty: the built-in one
    int32_t frames = 24;
    int32_t redraws = 0;
    int32_t fps = 12;
    std::string out = "nitrate-preview";
};

struct FilterArguments {
    EffectArguments effect;
    std::string size;  // WxH
};

// Each returns the exit code; bad input throws ToolError.
int RunPreview(const PreviewArguments& arguments);
int RunFilter(const FilterArguments& arguments);
int ListLooks();

// The set command and speck sheet the arguments stand for, checked.
EffectOptions ResolveEffect(const EffectArguments& arguments);
SpeckSheet ResolveSheet(const EffectArguments& arguments);

}  // namespace nitrate::tool
