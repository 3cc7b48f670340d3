#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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

// Our own host of the effect: it answers the plug-in's host calls and plans
// every frame with the plug-in's own code, then paints the plan in bands
// (BandPainter), with the specks from its own speck sheet, toned and
// vignetted.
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
    // One Draw, from the RGBA picture `in` (its fourth bytes kept) to `out`,
    // which may be `in`: planned, then painted in one pass over the picture,
    // in bands on every core the host leaves free.
    void DrawRgba(const uint8_t* in, uint8_t* out);
    // One Draw over a packed RGB picture, painted as DrawRgba paints, and
    // where `rgba` is given spread into it as well (its fourth bytes kept).
    void DrawInBands(uint8_t* rgb, uint8_t* rgba = nullptr);
    // At most this many threads paint a frame (0: every core).
    void SetMostPaintThreads(int32_t threads);

    // The state that frames change: as it stands, and to go on from
    // another frame.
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

    double scale() const { return factor_; }
    // The settings in force as the frames use them: their scale resolved
    // to its factor.
    EffectSettings Used() const;
    // The set command as the plug-in receives it, its weave scaled: made
    // from the settings' values when they are handed over.
    const std::string& sentCommand() const { return sentCommand_; }
    const SpeckSheet& sheet() const { return sheet_; }

    // A Draw without the picture, for a painter of the host's own: the
    // frame's plan, as the Draws make it, and what our hosts add when
    // painting it.
    void PlanFrame(FramePlan& plan);
    FrameFinish Finish() const;

private:
    void Start();
    void SendSetCommand();
    void PaintInBands(const FramePictures& pictures);

    int32_t width_;
    int32_t height_;
    EffectSettings settings_;
    std::optional<SpeckSheet> userSheet_;
    SpeckSheet sheet_;
    double factor_ = 1.0;
    std::string sentCommand_;
    Vignette vignette_;
    std::unique_ptr<Plugin> plugin_;
    // Made with the first frame painted in bands.
    std::unique_ptr<FramePlan> plan_;
    std::unique_ptr<BandPainter> painter_;
    int32_t mostPaintThreads_ = 0;
};

}  // namespace nitrate::frontend
