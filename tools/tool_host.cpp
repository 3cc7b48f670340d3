#include "tools/tool_host.h"

#include "tools/tool_error.h"

namespace nitrate::tool {

ToolHost::ToolHost(int32_t width, int32_t height, SpeckSheet sheet, const EffectOptions& options)
    : sheet_(std::move(sheet)), plugin_(std::make_unique<Plugin>()) {
    PluginInitialize(*plugin_, options.everyDraw ? "1" : "0", options.seed, ScreenGeometry{width, height},
                     DetectSimdLevel());
    // The plug-in's own judgement of the screen, so the tool accepts exactly
    // the sizes on which the effect runs.
    if (!plugin_->screenUsable) {
        throw ToolError("a " + std::to_string(width) + "x" + std::to_string(height) +
                        " picture is outside what the effect supports (6x6 up to 32641 on a side)");
    }
    // Every sprite number names the one speck sheet.
    PluginMessage(*plugin_, options.setCommand.c_str(),
                  SpriteData{sheet_.CellWidth(), sheet_.image.height, sheet_.cells});
}

void ToolHost::Tick() { PluginTimer(*plugin_); }

void ToolHost::Draw(RgbImage& picture) {
    drawing_ = &picture;
    const SpeckDrawer drawer{[](void* context, int32_t, const SpeckPlacement& speck) {
                                 auto* host = static_cast<ToolHost*>(context);
                                 CompositeCell(host->sheet_, speck.cell, speck.x, speck.y, kSpeckOpacity,
                                               *host->drawing_);
                             },
                             this};
    PluginDraw(*plugin_, picture.rgb.data(), drawer);
    drawing_ = nullptr;
}

}  // namespace nitrate::tool
