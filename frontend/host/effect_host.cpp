/*
 * Keeps a plug-in instance in step with the settings and paints the frames it plans. Start and
 * Change derive the scale factor, speck sheet, vignette and set command from the settings, and
 * each drawing call has the plug-in plan a frame, then hands that plan and Finish to the painter.
 * Tick, Running and Resume act on the plug-in alone.
 */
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

// Runs for a new host and again for a change that starts afresh, reinitialising the same Plugin
// object. The factor comes first because the built-in sheet, the scratch width and the set command
// all depend on it.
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
    // The qualifier is needed: inside the class the plain name finds this one-argument member.
    return frontend::StartsAfresh(settings_, settings);
}

void EffectHost::Change(const EffectSettings& settings) {
    if (StartsAfresh(settings)) {
        settings_ = settings;
        return Start();
    }
    // What takes memory is made first: if it cannot be had, nothing changes.
    const double factor = ResolveScale(settings.scale, width_, height_);
    // Resolved factors are compared, not the scale settings, so two scales that resolve to the
    // same factor cause no new sheet and no new command.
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
    // Sent last, since the command is built from settings_ and factor_ and passes cells of sheet_,
    // which must all be the new ones by now. A changed tone needs no command: Finish reads it from
    // settings_ for each frame.
    if (resent) SendSetCommand();
}

void EffectHost::Tick() { PluginTimer(*plugin_); }

RunningState EffectHost::Running() const { return SaveRunningState(*plugin_); }

void EffectHost::Resume(const RunningState& state) { RestoreRunningState(*plugin_, state); }

void EffectHost::SetMostPaintThreads(int32_t threads) {
    // Kept here too, because the limit may be set before the first frame has made the painter,
    // which then takes it on.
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
    painter_->Paint(*plan_, Finish(), pictures);
}

void EffectHost::PlanFrame(FramePlan& plan) { PluginPlanFrame(*plugin_, plan); }

EffectSettings EffectHost::Used() const {
    EffectSettings used = settings_;
    used.scale = Scale{false, factor_};
    return used;
}

FrameFinish EffectHost::Finish() const {
    // A negative weave switches the effect off, our own tone and vignette
    // with the plug-in's passes: the picture is shown as it is.
    if (plugin_->weaveLevel <= 0) return {&sheet_, nullptr, nullptr};
    // These pointers lead to the host's own members, so the result must not outlive the host.
    return {&sheet_, settings_.tone.on ? &settings_.tone.curve : nullptr, &vignette_};
}

}  // namespace nitrate::frontend
