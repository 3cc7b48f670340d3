#include "frontend/host/effect_host.h"

#include <optional>
#include <utility>

#include "shell/plugin.h"

namespace nitrate::frontend {

EffectHost::EffectHost(int32_t width, int32_t height, const EffectSettings& settings,
                       std::optional<SpeckSheet> userSheet)
    : width_(width), height_(height), settings_(settings), userSheet_(std::move(userSheet)),
      plugin_(std::make_unique<Plugin>()) {
    Start();
}

EffectHost::~EffectHost() = default;

void EffectHost::Start() {
    factor_ = ResolveScale(settings_.scale, width_, height_);
    sheet_ = userSheet_ ? *userSheet_ : BuiltInSpeckSheet(factor_);
    vignette_ = Vignette(settings_.vignette, width_, height_);
    PluginInitialize(*plugin_, settings_.everyDraw ? "1" : "0", settings_.seed,
                     ScreenGeometry{width_, height_}, DetectSimdLevel());
    plugin_->scratchWidth = ScaledScratchWidth(factor_);
    SendSetCommand();
}

void EffectHost::SendSetCommand() {
    // The one place the values become the plug-in's text.
    sentCommand_ = FormatSetCommand(ScaledValues(settings_.values, factor_));
    // Every sprite number names the one speck sheet.
    PluginMessage(*plugin_, sentCommand_.c_str(),
                  SpriteData{sheet_.CellWidth(), sheet_.image.height, sheet_.cells});
}

bool EffectHost::StartsAfresh(const EffectSettings& settings) const {
    return frontend::StartsAfresh(settings_, settings);
}

void EffectHost::Change(const EffectSettings& settings) {
    if (StartsAfresh(settings)) {
        settings_ = settings;
        return Start();
    }
    // What takes memory is made first: if it cannot be had, nothing changes.
    const double factor = ResolveScale(settings.scale, width_, height_);
    const bool rescaled = factor != factor_;
    std::optional<SpeckSheet> sheet;
    if (rescaled && !userSheet_) sheet = BuiltInSpeckSheet(factor);
    std::optional<Vignette> vignette;
    if (settings.vignette != settings_.vignette) vignette = Vignette(settings.vignette, width_, height_);
    const bool resent = rescaled || settings.values != settings_.values;
    settings_ = settings;
    if (sheet) sheet_ = std::move(*sheet);
    if (vignette) vignette_ = std::move(*vignette);
    factor_ = factor;
    plugin_->scratchWidth = ScaledScratchWidth(factor_);
    if (resent) SendSetCommand();
}

void EffectHost::Tick() { PluginTimer(*plugin_); }

void EffectHost::Skip() { PluginSkipFrame(*plugin_); }

RunningState EffectHost::Running() const { return SaveRunningState(*plugin_); }

void EffectHost::Resume(const RunningState& state) { RestoreRunningState(*plugin_, state); }

void EffectHost::DrawSpeck(void* context, int32_t, const SpeckPlacement& speck) {
    auto* host = static_cast<EffectHost*>(context);
    CompositeCell(host->sheet_, speck.cell, speck.x, speck.y, kSpeckOpacity, host->drawing_, host->width_,
                  host->height_);
}

void EffectHost::Draw(uint8_t* rgb) { DrawTo(rgb, nullptr, nullptr); }

void EffectHost::DrawToRgba(uint8_t* rgb, const uint8_t* alphaFrom, uint8_t* rgba) { DrawTo(rgb, alphaFrom, rgba); }

void EffectHost::DrawTo(uint8_t* rgb, const uint8_t* alphaFrom, uint8_t* rgba) {
    drawing_ = rgb;
    PluginDraw(*plugin_, rgb, SpeckDrawer{DrawSpeck, this});
    drawing_ = nullptr;
    // Then row by row, each row toned and darkened in one pass and, for a
    // host that shows 4-byte pixels, spread to them while still in cache.
    const bool finish = settings_.tone.on || vignette_.on();
    if (!finish && rgba == nullptr) return;
    const PixelPasses& passes = BestPixelPasses();
    const size_t pixels = static_cast<size_t>(width_);
    for (int32_t y = 0; y < height_; ++y) {
        const size_t row = static_cast<size_t>(y) * pixels;
        uint8_t* rgbRow = rgb + 3 * row;
        if (settings_.tone.on) {
            passes.tone(rgbRow, pixels, settings_.tone.curve, vignette_.RowFactors(y));
        } else if (vignette_.on()) {
            passes.vignette(rgbRow, pixels, vignette_.RowFactors(y));
        }
        if (rgba != nullptr) passes.rgbToRgba(rgbRow, alphaFrom + 4 * row, rgba + 4 * row, pixels);
    }
}

void EffectHost::SetMostPaintThreads(int32_t threads) {
    mostPaintThreads_ = threads;
    if (painter_) painter_->SetMostThreads(threads);
}

void EffectHost::DrawRgba(const uint8_t* in, uint8_t* out) { PaintInBands({in, true, nullptr, out, in}); }

void EffectHost::DrawInBands(uint8_t* rgb, uint8_t* rgba) { PaintInBands({rgb, false, rgb, rgba, rgba}); }

void EffectHost::PaintInBands(const FramePictures& pictures) {
    if (!painter_) {
        plan_ = std::make_unique<FramePlan>();
        painter_ = std::make_unique<BandPainter>(width_, height_, DetectSimdLevel());
        painter_->SetMostThreads(mostPaintThreads_);
    }
    PluginPlanFrame(*plugin_, *plan_);
    const FrameFinish finish{&sheet_, settings_.tone.on ? &settings_.tone.curve : nullptr, &vignette_};
    painter_->Paint(*plan_, finish, pictures);
}

void EffectHost::PlanFrame(FramePlan& plan) { PluginPlanFrame(*plugin_, plan); }

FrameFinish EffectHost::Finish() const {
    return {&sheet_, settings_.tone.on ? &settings_.tone.curve : nullptr, &vignette_};
}

}  // namespace nitrate::frontend
