// Drives the frei0r module through its nine functions as any host might:
// an instance of any size, then parameters of every kind set to any value
// (NaN, infinities, texts of any bytes, indexes out of range), read back,
// and frames at times in any order, on frames flush against protected pages.
// Checks that every frame keeps the alpha it came with and writes all of
// `out`, and that while every update is not a new frame, a time drawn twice
// in a row gives the same frame, and so does a time drawn again after
// others, as long as no setting changed since the first frame (a change
// acts at the frame it comes at, so frames after it depend on where it came).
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
#include <string>
#include <utility>
#include <vector>

#include "frei0r/filter_instance.h"
#include "frontend/film_timeline.h"
#include "tests/support/guarded_buffer.h"

namespace {

using nitrate::testing::GuardedBuffer;

void Fail(const char* what) {
    std::fprintf(stderr, "frei0r check failed: %s\n", what);
    std::abort();
}

uint32_t PickSide(FuzzedDataProvider& input) {
    static constexpr uint32_t kSides[] = {0, 1, 2, 5, 6, 7, 8, 17, 255, 256, 32641, 32642, 100000, UINT32_MAX};
    switch (input.ConsumeIntegralInRange<int>(0, 15)) {
        case 0: return input.PickValueInArray(kSides);
        case 1: return input.ConsumeIntegralInRange<uint32_t>(65, 1200);
        default: return input.ConsumeIntegralInRange<uint32_t>(1, 64);
    }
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

void RunInstance(FuzzedDataProvider& input, const f0r_plugin_info_t& info) {
    const uint32_t width = PickSide(input), height = PickSide(input);
    const uint64_t pixels = uint64_t{width} * height;
    const Instance instance{f0r_construct(width, height)};
    if (instance.handle == nullptr) Fail("f0r_construct gave no instance");
    // Frames of sizes no host could hand over here are not drawn; the
    // instance still takes every other call.
    const bool drawable = pixels > 0 && pixels <= 1200 * 1200;
    const size_t bytes = drawable ? pixels * 4 : 4;
    GuardedBuffer in(bytes), out(bytes, input.ConsumeBool() ? GuardedBuffer::Flush::AgainstEnd
                                                            : GuardedBuffer::Flush::AgainstStart);
    std::vector<uint8_t> first(bytes);
    // The frames drawn, by time and picture, while the settings are those of
    // the first frame.
    std::map<std::pair<double, uint8_t>, std::vector<uint8_t>> drawn;
    bool started = false, changedSinceStart = false;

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
                changedSinceStart = changedSinceStart || started;
                drawn.clear();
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
                if (!drawable) break;
                const double time = PickTime(input);
                const uint8_t fill = input.ConsumeIntegral<uint8_t>();
                FillFrame(in.data(), in.size(), fill);
                // Two passes with different bytes in `out`: a byte left
                // unwritten shows as a difference.
                const bool repeat = !EveryUpdate(instance.handle) &&
                                    nitrate::frontend::FilmFrameAt(time, nitrate::frontend::kDefaultFilmRate);
                for (int pass = 0; pass < (repeat ? 2 : 1); ++pass) {
                    std::memset(out.data(), pass == 0 ? 0x5A : 0xA5, out.size());
                    f0r_update(instance.handle, time, reinterpret_cast<const uint32_t*>(in.data()),
                               reinterpret_cast<uint32_t*>(out.data()));
                    if (!AlphaKept(in.data(), out.data(), out.size())) Fail("a frame's alpha was not kept");
                    if (pass == 0) std::memcpy(first.data(), out.data(), out.size());
                }
                started = true;
                if (!repeat) break;
                if (std::memcmp(first.data(), out.data(), out.size()) != 0) {
                    Fail("the same time drawn twice gave two frames, or left bytes of out unwritten");
                }
                // The same picture and time as earlier, reached another way.
                if (changedSinceStart) break;
                const auto [earlier, isNew] = drawn.try_emplace({time, fill}, first);
                if (!isNew && earlier->second != first) Fail("a time drawn again after others gave another frame");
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
