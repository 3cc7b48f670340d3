#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "frontend/host/effect_host.h"
#include "frontend/settings/film_time.h"
#include "frontend/settings/settings.h"
#include "frontend/time/draw_schedule.h"
#include "frontend/time/draw_sequence.h"
#include "frontend/time/film_step.h"
#include "shell/running_state.h"

namespace nitrate::frontend {

// Times beyond this many seconds (ten hours) are taken as no time, as are
// negative and non-finite ones: a host's placeholder, not a place in a film.
inline constexpr double kLongestFilm = 36000.0;

// A rate as a panel shows and saves it stands for the video rate it rounds:
// a whole number, or one times 1000/1001 as NTSC's rates are (29.97 for
// 30000/1001), where the rate lies within half a thousandth of it (the last
// of the three decimals panels show, and far more than 0.208333 of 120
// misses 25 by); any other rate as it is.
inline constexpr double kFilmRateRounding = 5e-4;
double MeantFilmRate(double rate);

// The film frame shown at `seconds`: floor(seconds * rate) at the meant
// rate, with a little room for the host's rounding so that a time k / fps
// lands on the frame it means; nothing for a time that is no time or a rate
// that is no rate.
std::optional<int64_t> FilmFrameAt(double seconds, double rate);

// Frames of the effect addressed by number, as an editor's filter needs
// them. Frame n under some settings is the frame a render with those
// settings from frame 0 shows as its frame n, whatever was drawn before, in
// whatever order and under whatever other settings: a change of settings
// acts on the frames from there on as if the new settings had held from the
// start.
//
// Settings that make the same random draws (the same seed, weave, count
// tables and speck sprite, see DrawDrivers) share one line of states, so a
// change of tone, vignette, grain or flicker changes the picture smoothly;
// other changes re-deal the specks and scratches. Each line is reached by
// stepping on without pixels (StepFrame, a fraction of a microsecond a
// frame), from checkpoints kept every 64 of its frames. The checkpoints of
// all lines together stay within a budget (16 MB): the line used longest
// ago gives way first.
class FilmTimeline {
public:
    static constexpr int64_t kCheckpointEvery = 64;
    static constexpr size_t kCheckpointBudget = size_t{16} << 20;

    // On a host of this size as it started with these settings. The host
    // must outlive the timeline.
    FilmTimeline(EffectHost& host, int32_t width, int32_t height, const EffectSettings& settings,
                 size_t checkpointBudget = kCheckpointBudget);
    ~FilmTimeline();
    FilmTimeline(const FilmTimeline&) = delete;
    FilmTimeline& operator=(const FilmTimeline&) = delete;

    // Draws frame n (0 or more) from the RGBA picture `in` to `out` (see
    // EffectHost::DrawRgba), or over a packed RGB picture of the host's size
    // (see EffectHost::DrawInBands).
    void DrawRgba(int64_t n, const uint8_t* in, uint8_t* out);
    void Draw(int64_t n, uint8_t* rgb);
    // Plans frame n as its Draw makes it, for a painter of the host's own
    // (see EffectHost::PlanFrame).
    void Plan(int64_t n, FramePlan& plan);
    // The state before frame n under the settings in force.
    const RunningState& Reach(int64_t n);
    // The settings from now on. Where memory runs out on the way it throws,
    // and the same call again completes the change.
    void Change(const EffectSettings& settings);
    // For a live host that draws at its canvas rate while the film runs at
    // its own: from now on n counts the host's draws, each a new film frame
    // or a Draw without a tick after one, as FilmDrawAt says, so frame n is
    // draw n of the game's host ticking at the film rate. As with settings,
    // a change of rates acts as if they had held from the start.
    void ChangeRates(const DrawRates& rates);

    // The memory the checkpoints of every line take.
    size_t CheckpointBytes() const { return checkpointBytes_; }

private:
    // What decides the random draws of every frame, flattened: the seed,
    // the start-up flag, the weave level, both count tables, whether the
    // speck sprite has cells, and the draw rates.
    using DrawDrivers = std::array<int32_t, 24>;
    struct Line {
        DrawDrivers drivers;
        std::vector<FilmPosition> checkpoints;  // before frames 0, 64, 128...
    };
    struct Cursor {
        int64_t frame = -1;  // the position is the one before this frame; -1: none
        FilmPosition position;
    };

    void Model(const EffectSettings& settings);
    DrawDrivers Drivers() const;
    void Use(const DrawDrivers& drivers);
    void Step();
    bool Repeats(int64_t n) const;  // whether draw n comes after no tick
    void BeginDraw(int64_t n);  // the host ready to draw frame n as new
    void Keep();  // a checkpoint at the cursor, where one is due and fits
    bool MakeRoom(size_t bytes);
    static size_t BytesOf(const Line& line) { return line.checkpoints.capacity() * sizeof(FilmPosition); }

    EffectHost& host_;
    int32_t width_, height_;
    uint32_t seed_ = 0;
    bool everyDraw_ = false;
    DrawRates rates_{};  // a film rate of 0: every draw a new frame
    // The effect's state as a start with the settings in force leaves it,
    // stepped over frames without pixels.
    std::unique_ptr<Plugin> model_;
    std::unique_ptr<DrawSequence> sequence_;  // the seed's
    RunningState seeded_;  // before the settings' set command, as a start makes it
    std::list<Line> lines_;  // the one in use first, then by last use
    std::map<DrawDrivers, std::list<Line>::iterator> byDrivers_;
    size_t checkpointBudget_;
    size_t checkpointBytes_ = 0;
    Cursor cursor_;
    Cursor drawn_;  // the last frame drawn, with its state before
};

}  // namespace nitrate::frontend
