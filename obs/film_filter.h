#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frontend/painting/speck_sheet.h"
#include "frontend/settings/settings.h"
#include "frontend/time/draw_schedule.h"
#include "obs/gpu_painter.h"

struct obs_data;
struct obs_source;

namespace nitrate {
struct FramePlan;
}
namespace nitrate::frontend {
class EffectHost;
class FilmTimeline;
}

namespace nitrate::obs_film {

// One Old Film filter on a source. OBS calls Update from its user
// interface or a script's request and Render on its graphics thread, so
// what Update takes is handed over under a lock.
//
// Every value OBS passes is read through its row of the setting table and
// checked there: a refused one changes nothing, goes back into the
// filter's settings and is named in OBS's log. A look picked through a
// script puts its values on the sliders that the same request leaves as
// they were (the properties put them all there as the look is picked).
//
// Time: the film starts at the filter's first draw and runs on OBS's
// canvas clock. Draw n of the canvas is draw n of a game's host ticking at
// the film rate, so a draw between two film frames repeats the frame's
// random choices, and every draw is a function of the canvas time and the
// settings, as if they had held from the start.
class FilmFilter {
public:
    FilmFilter(obs_data* settings, obs_source* source);
    ~FilmFilter();
    FilmFilter(const FilmFilter&) = delete;
    FilmFilter& operator=(const FilmFilter&) = delete;

    void Update(obs_data* settings);
    void Render();

private:
    struct Taken {
        frontend::EffectSettings settings;
        double filmRate = 0.0;
        std::optional<frontend::SpeckSheet> sheet;
        bool newSheet = false;
    };
    std::optional<std::string> Take(obs_data* settings, const frontend::Setting& row, const std::string& text);
    void TakeTone();
    // What the choices resolve to, for Render.
    void Hand();
    void Refuse(obs_data* settings, const frontend::Setting& row, const std::string& problem);
    bool Prepare(uint32_t width, uint32_t height);

    obs_source* source_;

    std::mutex mutex_;  // over what Update hands to Render
    // Each row's text as last taken: the value in force.
    std::map<std::string, std::string> taken_;
    frontend::Choices choices_;
    uint32_t toneColour_ = 0;  // 0xRRGGBB
    Taken handed_;
    bool changed_ = true;

    // Render's own, on the graphics thread.
    std::unique_ptr<GpuPainter> painter_;
    std::unique_ptr<frontend::EffectHost> host_;
    std::unique_ptr<frontend::FilmTimeline> timeline_;
    std::unique_ptr<FramePlan> plan_;
    std::vector<int32_t> words_;
    Taken drawn_;  // the settings the film runs with
    uint32_t width_ = 0, height_ = 0;
    frontend::DrawRates rates_{};
    std::optional<uint64_t> start_;  // the canvas time of the first draw
    int64_t planned_ = -1;           // the draw the words are for
};

}  // namespace nitrate::obs_film
