#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "frontend/effect_host.h"
#include "shell/running_state.h"

namespace nitrate::frontend {

// Film frames a second, as a video host's filter shows them: a projector's
// 24 by default.
inline constexpr double kDefaultFilmRate = 24.0;
inline constexpr double kSlowestFilmRate = 1.0;
inline constexpr double kFastestFilmRate = 120.0;
// Times beyond this many seconds (ten hours) are taken as no time, as are
// negative and non-finite ones: a host's placeholder, not a place in a film.
inline constexpr double kLongestFilm = 36000.0;

// The film frame shown at `seconds`: floor(seconds * rate), with a little
// room for the host's rounding so that a time k / fps lands on the frame it
// means; nothing for a time that is no time.
std::optional<int64_t> FilmFrameAt(double seconds, double rate);

// Frames of the effect addressed by number, as an editor's filter needs
// them: frame n is always drawn as a new frame from the state the effect has
// before it, however often and from wherever it is reached. That state is
// reached by stepping on without pixels, from checkpoints kept every 64
// frames, so a jump back costs at most 63 steps and a frame drawn again none.
//
// Settings that stay the same give every frame exactly; a change acts as a
// set command on the state before the frame it comes at, and frames before
// it are then reached by starting afresh with the new settings.
class FilmTimeline {
public:
    static constexpr int64_t kCheckpointEvery = 64;

    // On a host as it started: before frame 0. The host must outlive it.
    explicit FilmTimeline(EffectHost& host);

    // Draws frame n (0 or more) on a packed RGB picture of the host's size,
    // and spreads it to `rgba` as EffectHost::DrawToRgba does where given.
    void Draw(int64_t n, uint8_t* rgb, const uint8_t* alphaFrom = nullptr, uint8_t* rgba = nullptr);
    // Draws frame n from the RGBA picture `in` to `out` (see
    // EffectHost::DrawRgba).
    void DrawRgba(int64_t n, const uint8_t* in, uint8_t* out);
    // Brings the host to the state before frame n.
    void Reach(int64_t n);
    // New settings, coming at frame n.
    void Change(int64_t n, const EffectSettings& settings);

    size_t CheckpointBytes() const { return checkpoints_.capacity() * sizeof(RunningState); }

private:
    void StartedAfresh();
    void Keep();  // a checkpoint, where one is due
    void BeginDraw(int64_t n);  // the host ready to draw frame n as new

    EffectHost& host_;
    int64_t origin_ = 0;    // where the settings began
    int64_t position_ = 0;  // the host is before this frame
    std::vector<RunningState> checkpoints_;  // before origin_ + 64 k
    std::optional<int64_t> drawn_;           // the last frame drawn, with its state before
    RunningState beforeDrawn_;
};

}  // namespace nitrate::frontend
