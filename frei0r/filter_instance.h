#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/effect_host.h"

namespace nitrate::frei0r {

// The filter's parameters, in the order hosts see them. The look comes
// first: hosts that apply parameters in order (ffmpeg's list, MLT, GStreamer)
// then let the values after it override the look's. The switch for hosts
// that pass no usable time comes next, so ffmpeg's list reaches it early.
enum Parameter : int {
    kLook,
    kEveryUpdate,
    kWeave,
    kGrain,
    kFlicker,
    kScratches,
    kSpecks,
    kSetCommand,
    kSeed,
    kScale,
    kTone,
    kVignette,
    kParameterCount
};

enum class Kind { Bool, Double, String };

struct ParameterInfo {
    const char* name;
    Kind kind;
    const char* explanation;
};

const ParameterInfo& InfoOf(int parameter);

// What a double in [0, 1] stands for: weave 0 to 10 pixels, grain 0 to 16,
// flicker 0 to 8, scratches and specks 0 to 8 on average (set-command values
// 0 to 800). 0 turns that part off.
int32_t SetCommandValue(int parameter, double value);
double ParameterValue(int parameter, int32_t setCommandValue);

// One instance of the filter: all its state, so instances may run at once;
// one thread at a time uses an instance. Every call is safe for any value a
// host may pass.
//
// The look gives the five values, the tone and the vignette. A value counts
// as given when a host sets it to something other than its default (the
// default look's), and then overrides the look's, whatever the order in
// which a host sets parameters: some set every one, defaults included.
class FilterInstance {
public:
    FilterInstance(uint32_t width, uint32_t height);

    void SetBool(int parameter, double value);
    void SetDouble(int parameter, double value);
    void SetString(int parameter, const char* value);
    double GetNumber(int parameter) const;
    const char* GetString(int parameter) const;

    // One frame: `in` is read, every byte of `out` written, alpha copied.
    void Update(double time, const uint32_t* in, uint32_t* out);

    // The settings the parameters stand for, as the tool would take them.
    frontend::EffectSettings Settings() const;

private:
    void ApplyLook(const frontend::Look& look);
    void Start();
    static int SlotOf(int parameter);

    uint32_t width_, height_;
    // Weave, grain, flicker, scratches and specks, then the vignette: the
    // look's value unless a host gave one.
    static constexpr int kLookValues = 6;
    struct LookValue {
        double look = 0.0;
        std::optional<double> given;
        double Value() const { return given.value_or(look); }
    };

    std::string look_ = frontend::kDefaultLook;
    LookValue values_[kLookValues];
    int32_t sprite_ = 0;  // the look's sprite number: the set command's last value
    std::string lookTone_;
    std::optional<std::string> givenTone_;
    std::string setCommand_;
    std::string seed_ = "1";
    std::string scale_ = "auto";
    bool everyUpdate_ = false;
    bool changed_ = false;  // since the settings last went to the effect

    // The effect, from the first update on, on a size it takes.
    bool supported_ = false;
    std::unique_ptr<frontend::EffectHost> host_;
    std::vector<uint8_t> rgb_;
    std::optional<double> lastTime_;
};

}  // namespace nitrate::frei0r
