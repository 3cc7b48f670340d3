#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frei0r/parameters.h"
#include "frontend/host/effect_host.h"
#include "frontend/settings/setting_table.h"
#include "frontend/settings/settings.h"
#include "frontend/time/film_timeline.h"

namespace nitrate::frei0r {

// One instance of the filter: all its state, so instances may run at once.
// frei0r has one thread at a time use an instance, but some hosts' options
// call one from several at once (MLT's slice threads): the calls on an
// instance take turns. Every call is safe for any value a host may pass.
//
// The look gives the five values, the tone and the vignette; a value a host
// has given overrides the look's and stays given, even when it is set back
// to its default later. Given means: set to anything but its default, or
// set at all by a host that does not set every parameter before the first
// frame. A host that does set every one then, with its defaults (as
// GStreamer and Kdenlive do), still gets the look for those at their
// default. After the first frame, a value set to another number than the
// one it was last set to is given. "tone" and "set" left empty follow the
// look at any time; the look always gives the tone and vignette that are
// not given, also with a set command.
class FilterInstance {
public:
    FilterInstance(uint32_t width, uint32_t height);

    void SetBool(int parameter, double value);
    void SetDouble(int parameter, double value);
    void SetString(int parameter, const char* value);
    // Whether a string parameter takes this text (SetString keeps any other
    // as it was).
    bool Takes(int parameter, std::string_view text) const;
    void SetColour(int parameter, float red, float green, float blue);
    double GetNumber(int parameter) const;
    const char* GetString(int parameter) const;
    void GetColour(int parameter, float& red, float& green, float& blue) const;

    // One frame: `in` is read, every byte of `out` written, alpha copied.
    // Where the effect cannot run (a size it does not take, or memory that
    // ran out) `out` is a copy of `in`.
    void Update(double time, const uint32_t* in, uint32_t* out);
    // At most this many threads paint a frame (0, as at first: every core).
    void SetMostPaintThreads(int32_t threads);

    // The settings the parameters stand for, as the tool would take them.
    frontend::EffectSettings Settings() const;
    // Film frames a second, as last set.
    double FilmRate() const;
    // The memory the checkpoints of the frames passed take.
    size_t CheckpointBytes() const;

private:
    struct ParameterState {
        bool setBeforeStart = false;  // to a value it took
        // Set at all, to a refused value too: a host that passes every
        // parameter before the first frame passes its defaults.
        bool touchedBeforeStart = false;
        bool given = false;
        double number = 0.0;  // the last number set
        std::string text;     // the last text set, as the host reads it back
    };

    frontend::Choices Choices() const;
    frontend::EffectSettings SettingsLocked() const;
    void Render(double time, const uint32_t* in, uint32_t* out);
    double FilmRateLocked() const;
    // Empty set and tone texts, and the tone colour's, leave it to the look.
    static bool FollowsLook(int parameter, std::string_view text);
    bool AtDefault(int parameter) const;  // a number as a fresh instance holds it
    bool Given(int parameter) const;
    // Records that the host set a parameter, to another value than before
    // when `differs`.
    void Record(int parameter, bool differs);
    void Start();

    mutable std::mutex mutex_;
    uint32_t width_, height_;
    std::vector<ParameterState> parameters_;  // by parameter number
    // What the text parameters chose, read once as they are set: the look,
    // the set command, a named tone, the scale and the seed.
    frontend::Choices chosen_;
    uint32_t toneColour_ = 0;  // 0xRRGGBB
    frontend::Tone colourTone_;  // the tone of that colour
    bool everyUpdate_ = false;
    bool started_ = false;
    bool changed_ = false;  // since the settings last went to the effect

    // The effect, from the first update on, on a size it takes.
    bool supported_ = false;
    std::unique_ptr<frontend::EffectHost> host_;
    std::unique_ptr<frontend::FilmTimeline> timeline_;
    std::optional<int64_t> shown_;  // the film frame of the last update
    int32_t mostPaintThreads_ = 0;
};

}  // namespace nitrate::frei0r
