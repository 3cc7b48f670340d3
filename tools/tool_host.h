#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shell/plugin.h"
#include "tools/image.h"
#include "tools/speck_sheet.h"

namespace nitrate::tool {

struct EffectOptions {
    std::string setCommand;
    bool everyDraw = false;
    uint32_t seed = 1;
};

// The tool's own host: it answers the plug-in's host calls, drawing specks
// itself, and drives the same effect code as the plug-in.
class ToolHost {
public:
    ToolHost(int32_t width, int32_t height, SpeckSheet sheet, const EffectOptions& options);
    ToolHost(const ToolHost&) = delete;
    ToolHost& operator=(const ToolHost&) = delete;

    void Tick();
    // One Draw call on `picture`, which must have the host's size. Specks
    // are composited into it while the call runs, under the scratches.
    void Draw(RgbImage& picture);

private:
    SpeckSheet sheet_;
    RgbImage* drawing_ = nullptr;  // the picture of the Draw call in progress
    std::unique_ptr<Plugin> plugin_;
};

}  // namespace nitrate::tool
