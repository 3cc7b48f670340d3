#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "effect/specks.h"
#include "frontend/painting/band_painter.h"
#include "frontend/painting/speck_sheet.h"
#include "frontend/painting/vignette.h"
#include "frontend/settings/settings.h"
#include "shell/running_state.h"

namespace nitrate {
struct Plugin;
struct FramePlan;
}

namespace nitrate::frontend {

// Our own host of the effect: it answers the plug-in's host calls, draws
// the specks itself from its speck sheet, and drives the same effect code
// as the plug-in, then tones and vignettes the picture.
class EffectHost {
public:
    // On a picture size PictureSizeProblem accepts. Without a sheet of the
    // user's, the built-in one at the look's scale.
    EffectHost(int32_t width, int32_t height, const EffectSettings& settings,
               std::optional<SpeckSheet> userSheet = std::nullopt);
    ~EffectHost();
    EffectHost(const EffectHost&) = delete;
    EffectHost& operator=(const EffectHost&) = delete;

    void Tick();
    // One Draw call on a packed RGB picture of the host's size. Specks are
    // composited into it while the call runs, under the scratches.
    void Draw(uint8_t* rgb);
    // The same Draw, then the picture spread to 4-byte pixels in `rgba`,
    // the fourth byte of each from `alphaFrom` (which may be `rgba`).
    void DrawToRgba(uint8_t* rgb, const uint8_t* alphaFrom, uint8_t* rgba);
    // The same Draw as DrawToRgba, from the RGBA picture `in` (its fourth
    // bytes kept) to `out`, which may be `in`: planned, then painted in one
    // pass over the picture, in bands on every core the host leaves free.
    void DrawRgba(const uint8_t* in, uint8_t* out);
    // Draw on a packed RGB picture, and where `rgba` is given DrawToRgba's
    // spread into it (its fourth bytes kept), painted in bands as DrawRgba
    // paints.
    void DrawInBands(uint8_t* rgb, uint8_t* rgba = nullptr);
    // At most this many threads paint a frame (0: every core).
    void SetMostPaintThreads(int32_t threads);
    // A Tick and a Draw without a picture: the effect goes on to the next
    // frame as drawing it would take it there.
    void Skip();

    // The state that frames change, to go on from later.
    RunningState Running() const;
    void Resume(const RunningState& state);

    // New settings act as a set command does: the settings change while the
    // scratches, the frame count and the random state go on. Settings that
    // start the film afresh (StartsAfresh, settings.h) start it afresh.
    // Settings equal to the current ones change nothing, so a host may pass
    // them before every frame.
    void Change(const EffectSettings& settings);
    // Whether Change would start afresh with these settings.
    bool StartsAfresh(const EffectSettings& settings) const;
    // Starts afresh with the settings it has, as at start-up.
    void Restart() { Start(); }

    double scale() const { return factor_; }
    // The set command as the plug-in receives it, its weave scaled: made
    // from the settings' values when they are handed over.
    const std::string& sentCommand() const { return sentCommand_; }
    const SpeckSheet& sheet() const { return sheet_; }

    // A Draw without the picture, for a painter of the host's own: the
    // frame's plan, as DrawInBands makes it, and what our hosts add when
    // painting it.
    void PlanFrame(FramePlan& plan);
    FrameFinish Finish() const;

private:
    void Start();
    void SendSetCommand();
    void DrawTo(uint8_t* rgb, const uint8_t* alphaFrom, uint8_t* rgba);
    static void DrawSpeck(void* context, int32_t sprite, const SpeckPlacement& speck);
    void PaintInBands(const FramePictures& pictures);

    int32_t width_;
    int32_t height_;
    EffectSettings settings_;
    std::optional<SpeckSheet> userSheet_;
    SpeckSheet sheet_;
    double factor_ = 1.0;
    std::string sentCommand_;
    Vignette vignette_;
    uint8_t* drawing_ = nullptr;  // the picture of the Draw call in progress
    std::unique_ptr<Plugin> plugin_;
    // Made with the first frame painted in bands.
    std::unique_ptr<FramePlan> plan_;
    std::unique_ptr<BandPainter> painter_;
    int32_t mostPaintThreads_ = 0;
};

}  // namespace nitrate::frontend
