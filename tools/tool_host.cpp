#include "tools/tool_host.h"

#include "tools/tool_error.h"

namespace nitrate::tool {

namespace {
ToolHost* gActiveHost = nullptr;
}  // namespace

struct ToolHostCalls {
    static void NITRATE_HOST_CALL GetWindowSize(int32_t* width, int32_t* height) {
        *width = gActiveHost->width_;
        *height = gActiveHost->height_;
    }

    static void NITRATE_HOST_CALL GetSpriteData(int32_t, int32_t* width, int32_t* height,
                                                int32_t* cells) {
        // Every sprite number names the one speck sheet.
        const SpeckSheet& sheet = gActiveHost->sheet_;
        *width = sheet.CellWidth();
        *height = sheet.image.height;
        *cells = sheet.cells;
    }

    static void NITRATE_HOST_CALL RenderSprite(int32_t, int32_t cell, int32_t x, int32_t y,
                                               int32_t opacity) {
        // Like the real host, sprites only show on the screen being drawn.
        if (gActiveHost->drawing_ == nullptr) return;
        CompositeCell(gActiveHost->sheet_, cell, x, y, opacity, *gActiveHost->drawing_);
    }
};

ToolHost::ToolHost(int32_t width, int32_t height, SpeckSheet sheet, const EffectOptions& options)
    : width_(width), height_(height), sheet_(std::move(sheet)), plugin_(std::make_unique<Plugin>()) {
    if (gActiveHost != nullptr) throw ToolError("only one effect host can run at a time");
    gActiveHost = this;
    const HostServices services{ToolHostCalls::GetSpriteData, ToolHostCalls::RenderSprite,
                                ToolHostCalls::GetWindowSize};
    PluginInitialize(*plugin_, options.everyDraw ? "1" : "0", options.seed, services,
                     DetectSimdLevel());
    // The plug-in's own judgement of the screen, so the tool accepts exactly
    // the sizes on which the effect runs.
    if (!plugin_->screenUsable) {
        gActiveHost = nullptr;
        throw ToolError("a " + std::to_string(width) + "x" + std::to_string(height) +
                        " picture is outside what the effect supports (6x6 up to 32641 on a side)");
    }
    PluginMessage(*plugin_, options.setCommand.c_str());
}

ToolHost::~ToolHost() { gActiveHost = nullptr; }

void ToolHost::Tick() { PluginTimer(*plugin_); }

void ToolHost::Draw(RgbImage& picture) {
    drawing_ = &picture;
    PluginDraw(*plugin_, picture.rgb.data());
    drawing_ = nullptr;
}

}  // namespace nitrate::tool
