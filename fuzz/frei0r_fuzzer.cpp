// Drives the frei0r module through its nine functions as any host might:
// an instance of any size, then parameters of every kind set to any value
// (NaN, infinities, texts of any bytes, indexes out of range), read back,
// and frames at times in any order, on frames flush against protected pages.
// Checks that every frame keeps the alpha it came with and writes all of
// `out`, and that while every update is not a new frame, a time drawn twice
// in a row gives the same frame, and that a frame drawn again, after any
// changes and seeks, is the frame computed afresh for its time and settings:
// the frame that a render of those settings from the start shows then.
#include <fuzzer/FuzzedDataProvider.h>

extern "C" {
#include <frei0r.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "effect/frame_plan.h"
#include "frei0r/filter_instance.h"
#include "frontend/host/effect_host.h"
#include "frontend/painting/picture.h"
#include "frontend/settings/checks.h"
#include "frontend/time/film_timeline.h"
#include "tests/support/guarded_buffer.h"

namespace {

using nitrate::testing::GuardedBuffer;

void Fail(const char* what) {
    std::fprintf(stderr, "frei0r check failed: %s\n", what);
    std::abort();
}

// Mostly small pictures: a large one costs a thousand small ones.
uint32_t PickSide(FuzzedDataProvider& input) {
    static constexpr uint32_t kSides[] = {0, 1, 2, 5, 6, 7, 8, 17, 255, 256, 32641, 32642, 100000, UINT32_MAX};
    const int pick = input.ConsumeIntegralInRange<int>(0, 255);
    if (pick == 0) return input.PickValueInArray(kSides);
    if (pick == 1) return input.ConsumeIntegralInRange<uint32_t>(65, 1200);
    if (pick < 18) return input.ConsumeIntegralInRange<uint32_t>(33, 64);
    return input.ConsumeIntegralInRange<uint32_t>(1, 32);
}

double PickNumber(FuzzedDataProvider& input) {
    static constexpr double kNumbers[] = {0.0, 1.0, 0.5, -0.0, -1.0, 2.0, 1e-300, 1e300,
                                          std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::denorm_min()};
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: return input.PickValueInArray(kNumbers);
        case 1: return input.ConsumeProbability<double>();
        default: {
            uint64_t bits = input.ConsumeIntegral<uint64_t>();
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
    }
}

// Mostly times a film reaches within a few seconds, so a seek stays cheap;
// now and then one that is no time at all.
double PickTime(FuzzedDataProvider& input) {
    static constexpr double kTimes[] = {-1.0, -1e-9, 36000.5, 1e300,
                                        std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity()};
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: return input.PickValueInArray(kTimes);
        case 1: return input.ConsumeIntegralInRange<int>(0, 1200) / 25.0;
        default: return input.ConsumeIntegralInRange<int>(0, 240) / 24.0;
    }
}

// Texts a host may pass: the look names, set commands and numbers, with
// any bytes among them.
std::string PickText(FuzzedDataProvider& input) {
    static const char* const kTexts[] = {"", "classic", "silent", "none", "s,1,50,40,200,300,1", "s,", "0.35",
                                         "12345", "mid", "auto", "8", "-1", "4294967296", "1e9", " classic"};
    if (input.ConsumeBool()) return input.PickValueInArray(kTexts);
    return input.ConsumeRandomLengthString(40);
}

struct Instance {
    f0r_instance_t handle;
    ~Instance() { f0r_destruct(handle); }
};

// The frames' own loops stay out of the coverage: they would cost more than
// the module's work and tell the fuzzer nothing.
__attribute__((no_sanitize("coverage"), noinline)) void FillFrame(uint8_t* frame, size_t bytes, uint8_t fill) {
    for (size_t i = 0; i < bytes; ++i) frame[i] = static_cast<uint8_t>(fill + i * 13);
}

__attribute__((no_sanitize("coverage"), noinline)) bool AlphaKept(const uint8_t* in, const uint8_t* out,
                                                                  size_t bytes) {
    bool kept = true;
    for (size_t i = 3; i < bytes; i += 4) kept &= in[i] == out[i];
    return kept;
}

bool EveryUpdate(f0r_instance_t instance) {
    f0r_param_bool value = 0;
    f0r_get_param_value(instance, &value, nitrate::frei0r::kEveryUpdate);
    return value >= 0.5;
}

const nitrate::frei0r::FilterInstance& AsFilter(f0r_instance_t instance) {
    return *static_cast<const nitrate::frei0r::FilterInstance*>(instance);
}

// The film frame an update at `time` shows, where the time addresses one.
std::optional<int64_t> FilmFrameOf(f0r_instance_t instance, double time) {
    if (EveryUpdate(instance)) return std::nullopt;
    f0r_param_string unit = nullptr;
    f0r_get_param_value(instance, &unit, nitrate::frei0r::kTimeUnit);
    const double seconds = std::strcmp(unit, "milliseconds") == 0 ? time / 1000 : time;
    return nitrate::frontend::FilmFrameAt(seconds, AsFilter(instance).FilmRate());
}

// What decides a frame beside its time: the settings, spelled out.
std::string SettingsKey(const nitrate::frontend::EffectSettings& settings) {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "|%u|%d|%d|%a|%d|%a|", settings.seed, settings.everyDraw,
                  settings.scale.automatic, settings.scale.factor, settings.tone.on, settings.vignette);
    return nitrate::frontend::FormatSetCommand(settings.values) + numbers + settings.tone.name;
}

// Frame n of a render with these settings from the start, on `in`, as RGB.
__attribute__((no_sanitize("coverage"), noinline)) std::vector<uint8_t> FreshFrame(
    uint32_t width, uint32_t height, const nitrate::frontend::EffectSettings& settings, int64_t n, const uint8_t* in) {
    const size_t pixels = size_t{width} * height;
    nitrate::frontend::EffectHost host(static_cast<int32_t>(width), static_cast<int32_t>(height), settings);
    auto plan = std::make_unique<nitrate::FramePlan>();
    for (int64_t frame = 0; frame < n; ++frame) {
        host.Tick();
        host.PlanFrame(*plan);
    }
    std::vector<uint8_t> rgb(3 * pixels);
    nitrate::frontend::RgbaToRgb(in, rgb.data(), pixels);
    host.Tick();
    host.DrawInBands(rgb.data());
    return rgb;
}

__attribute__((no_sanitize("coverage"), noinline)) std::vector<uint8_t> RgbOf(const uint8_t* rgba, size_t pixels) {
    std::vector<uint8_t> rgb(3 * pixels);
    nitrate::frontend::RgbaToRgb(rgba, rgb.data(), pixels);
    return rgb;
}

void RunInstance(FuzzedDataProvider& input, const f0r_plugin_info_t& info) {
    const uint32_t width = PickSide(input), height = PickSide(input);
    const uint64_t pixels = uint64_t{width} * height;
    const Instance instance{f0r_construct(width, height)};
    if (instance.handle == nullptr) Fail("f0r_construct gave no instance");
    // Half the instances paint on the calling thread alone, as a host that
    // runs a filter thread a core would have them: the pool's hand-offs cost
    // more than a small picture's painting.
    if (input.ConsumeBool()) static_cast<nitrate::frei0r::FilterInstance*>(instance.handle)->SetMostPaintThreads(1);
    // Frames of sizes no host could hand over here are not drawn; the
    // instance still takes every other call.
    const bool drawable = pixels > 0 && pixels <= 1200 * 1200;
    const size_t bytes = drawable ? pixels * 4 : 4;
    GuardedBuffer in(bytes), out(bytes, input.ConsumeBool() ? GuardedBuffer::Flush::AgainstEnd
                                                            : GuardedBuffer::Flush::AgainstStart);
    std::vector<uint8_t> first(bytes);
    // Where the effect runs, the frames drawn by film frame, picture and
    // settings, and whether each has been computed afresh yet.
    const bool runs = drawable && !nitrate::frontend::PictureSizeProblem(width, height);
    struct Drawn {
        std::vector<uint8_t> rgb;
        bool checked = false;
    };
    std::map<std::tuple<int64_t, uint8_t, std::string>, Drawn> drawn;
    int freshLeft = 3;     // frames computed afresh, each a render from frame 0
    // Enough for any sequence of changes and seeks to matter; a large
    // picture, which costs as much as a thousand small ones, gets two.
    int updatesLeft = pixels <= 64 * 64 ? 16 : 2;

    while (input.remaining_bytes() > 0) {
        const int index = input.ConsumeBool() ? input.ConsumeIntegralInRange<int>(0, info.num_params - 1)
                                              : input.ConsumeIntegralInRange<int>(-2, info.num_params + 2);
        switch (input.ConsumeIntegralInRange<int>(0, 5)) {
            case 0: {
                f0r_param_info_t parameter{};
                f0r_get_param_info(&parameter, index);
                break;
            }
            case 1:
            case 2:
            case 3: {
                // A value of the kind the parameter has, as hosts pass them;
                // an unknown index gets a number.
                f0r_param_info_t parameter{};
                parameter.type = F0R_PARAM_DOUBLE;
                f0r_get_param_info(&parameter, index);
                if (parameter.type == F0R_PARAM_STRING) {
                    const std::string text = PickText(input);
                    f0r_param_string value = const_cast<char*>(text.c_str());
                    f0r_set_param_value(instance.handle, &value, index);
                } else if (parameter.type == F0R_PARAM_COLOR) {
                    f0r_param_color colour{static_cast<float>(PickNumber(input)), static_cast<float>(PickNumber(input)),
                                           static_cast<float>(PickNumber(input))};
                    f0r_set_param_value(instance.handle, &colour, index);
                } else {
                    double value = PickNumber(input);
                    f0r_set_param_value(instance.handle, &value, index);
                }
                break;
            }
            case 4: {
                f0r_param_info_t parameter{};
                f0r_get_param_info(&parameter, index);
                if (index < 0 || index >= info.num_params) break;
                if (parameter.type == F0R_PARAM_STRING) {
                    f0r_param_string text = nullptr;
                    f0r_get_param_value(instance.handle, &text, index);
                    if (text == nullptr) Fail("a text parameter read back as no text");
                    (void)std::strlen(text);
                } else if (parameter.type == F0R_PARAM_COLOR) {
                    f0r_param_color colour{};
                    f0r_get_param_value(instance.handle, &colour, index);
                } else {
                    double number = 0;
                    f0r_get_param_value(instance.handle, &number, index);
                    if (!std::isfinite(number)) Fail("a number parameter read back as no number");
                }
                break;
            }
            default: {
                if (!drawable || updatesLeft == 0) break;
                --updatesLeft;
                const double time = PickTime(input);
                const uint8_t fill = input.ConsumeIntegral<uint8_t>();
                FillFrame(in.data(), in.size(), fill);
                // Now and then two passes with different bytes in `out`: a
                // byte left unwritten shows as a difference.
                const std::optional<int64_t> film = FilmFrameOf(instance.handle, time);
                const bool repeat = film.has_value() && input.ConsumeBool();
                for (int pass = 0; pass < (repeat ? 2 : 1); ++pass) {
                    std::memset(out.data(), pass == 0 ? 0x5A : 0xA5, out.size());
                    f0r_update(instance.handle, time, reinterpret_cast<const uint32_t*>(in.data()),
                               reinterpret_cast<uint32_t*>(out.data()));
                    if (!AlphaKept(in.data(), out.data(), out.size())) Fail("a frame's alpha was not kept");
                    if (pass == 0) std::memcpy(first.data(), out.data(), out.size());
                }
                if (repeat && std::memcmp(first.data(), out.data(), out.size()) != 0) {
                    Fail("the same time drawn twice gave two frames, or left bytes of out unwritten");
                }
                if (!film || !runs) break;
                // The same film frame, picture and settings as earlier,
                // reached another way: the frame of a render from the start.
                const nitrate::frontend::EffectSettings settings = AsFilter(instance.handle).Settings();
                const auto [earlier, isNew] =
                    drawn.try_emplace({*film, fill, SettingsKey(settings)}, Drawn{RgbOf(first.data(), pixels)});
                if (isNew) break;
                if (earlier->second.rgb != RgbOf(first.data(), pixels)) Fail("a frame drawn again gave another frame");
                if (earlier->second.checked || freshLeft == 0) break;
                --freshLeft;
                earlier->second.checked = true;
                if (FreshFrame(width, height, settings, *film, in.data()) != earlier->second.rgb) {
                    Fail("a frame drawn again is not the frame of a render of its settings from the start");
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    if (f0r_init() != 1) Fail("f0r_init did not return 1");
    f0r_plugin_info_t info{};
    f0r_get_plugin_info(&info);
    RunInstance(input, info);
    f0r_deinit();
    return 0;
}
