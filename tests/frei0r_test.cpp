// Loads the built frei0r module and drives it through its nine functions, as
// a video host does, and compares its frames with the tool's host.
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <frei0r.h>
}

#include "frontend/host/effect_host.h"
#include "frontend/settings/checks.h"
#include "frontend/settings/looks.h"
#include "frontend/settings/setting_table.h"
#include "frontend/settings/settings.h"
#include "tests/support/host_reference.h"
#include "tests/support/plugin_fixture.h"
#include "tests/support/random_bytes.h"
#include "tuner/tuner_api.h"

namespace nitrate {
namespace {

// The module's functions, looked up by name in a fresh load.
class Frei0rModule {
public:
    // Loads the module and resolves its functions before init is called, so a missing file or
    // function stops the test with an exception instead of a call through a null pointer.
    Frei0rModule() : handle_(dlopen(NITRATE_FREI0R_PATH, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) throw std::runtime_error(dlerror());
        init = Get<decltype(init)>("f0r_init");
        deinit = Get<decltype(deinit)>("f0r_deinit");
        pluginInfo = Get<decltype(pluginInfo)>("f0r_get_plugin_info");
        paramInfo = Get<decltype(paramInfo)>("f0r_get_param_info");
        construct = Get<decltype(construct)>("f0r_construct");
        destruct = Get<decltype(destruct)>("f0r_destruct");
        setParam = Get<decltype(setParam)>("f0r_set_param_value");
        getParam = Get<decltype(getParam)>("f0r_get_param_value");
        update = Get<decltype(update)>("f0r_update");
        // EXPECT and not ASSERT, as a fatal assertion returns from its function and cannot be used
        // in a constructor.
        EXPECT_EQ(init(), 1);
    }
    // The order matters: deinit is code inside the module, so it has to run before dlclose takes
    // that code away. Instances must be destructed by the test before this point.
    ~Frei0rModule() {
        deinit();
        dlclose(handle_);
    }
    // A copy would call deinit and close the same handle a second time.
    Frei0rModule(const Frei0rModule&) = delete;
    Frei0rModule& operator=(const Frei0rModule&) = delete;

    // Asks the module for its parameters one after another until the name matches, so tests do not
    // depend on numbers. An unknown name records a failure and gives -1, which the setters and
    // getters below pass on to the module as it is.
    int Index(const std::string& name) {
        f0r_plugin_info_t info{};
        pluginInfo(&info);
        for (int i = 0; i < info.num_params; ++i) {
            f0r_param_info_t param{};
            paramInfo(&param, i);
            if (name == param.name) return i;
        }
        ADD_FAILURE() << "no parameter " << name;
        return -1;
    }
    // The frei0r interface takes a value as an untyped pointer, and the parameter's type decides
    // what it must point to. A number or a switch is a double, so callers must choose the overload
    // that fits the parameter.
    void Set(f0r_instance_t instance, const std::string& name, double value) {
        setParam(instance, &value, Index(name));
    }
    // For a text the module gets the address of a char pointer, not the text itself. The cast is
    // needed because frei0r declares its strings without const.
    void Set(f0r_instance_t instance, const std::string& name, const char* value) {
        f0r_param_string text = const_cast<char*>(value);
        setParam(instance, &text, Index(name));
    }
    void SetColour(f0r_instance_t instance, const std::string& name, f0r_param_color colour) {
        setParam(instance, &colour, Index(name));
    }
    // The -1 in each channel lies outside the colours a module gives, so a call that writes
    // nothing shows up in the comparison.
    f0r_param_color GetColour(f0r_instance_t instance, const std::string& name) {
        f0r_param_color colour{-1, -1, -1};
        getParam(instance, &colour, Index(name));
        return colour;
    }
    // Starts from -1 for the same reason: it is no value of a 0 to 1 parameter.
    double GetNumber(f0r_instance_t instance, const std::string& name) {
        double value = -1;
        getParam(instance, &value, Index(name));
        return value;
    }
    // The text belongs to the module, so it is copied into a string before any later call can
    // change it. A module that writes no pointer gives "(null)", which no test expects.
    std::string GetString(f0r_instance_t instance, const std::string& name) {
        f0r_param_string text = nullptr;
        getParam(instance, &text, Index(name));
        return text != nullptr ? text : "(null)";
    }

    // These types must match the declarations in frei0r.h by hand. The lookup returns a bare
    // address, and the constructor casts it to whatever is written here, so the compiler cannot
    // notice a wrong signature.
    int (*init)();
    void (*deinit)();
    void (*pluginInfo)(f0r_plugin_info_t*);
    void (*paramInfo)(f0r_param_info_t*, int);
    f0r_instance_t (*construct)(unsigned, unsigned);
    void (*destruct)(f0r_instance_t);
    void (*setParam)(f0r_instance_t, f0r_param_t, int);
    void (*getParam)(f0r_instance_t, f0r_param_t, int);
    void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*);

private:
    // Throws on a missing name, so a pointer that was looked up here is not null.
    template <typename Function>
    Function Get(const char* name) {
        void* address = dlsym(handle_, name);
        if (address == nullptr) throw std::runtime_error(std::string("module lacks ") + name);
        return reinterpret_cast<Function>(address);
    }
    void* handle_;
};

// RGBA frames with varying alpha, from a test picture.
std::vector<uint32_t> RgbaFrame(int32_t width, int32_t height, uint32_t salt) {
    // The same size and salt give the same picture, so a test can build the input again in RGB and
    // in RGBA and compare results.
    const auto rgb = testing::TestPicture(width, height, salt);
    std::vector<uint32_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Written as bytes so that the order in memory is red, green, blue, alpha whatever the byte
    // order of the machine.
    auto* bytes = reinterpret_cast<uint8_t*>(frame.data());
    for (size_t p = 0; p < frame.size(); ++p) {
        std::memcpy(bytes + 4 * p, &rgb[3 * p], 3);
        // Alpha runs through all 256 values before it repeats, as 7 is odd: pixel 36 has 252 and
        // pixel 37 has 259 - 256 = 3. A module that cleared or shifted alpha would therefore be
        // noticed.
        bytes[4 * p + 3] = static_cast<uint8_t>(p * 7);
    }
    return frame;
}

// Drops the alpha to give the packed RGB the tool's host paints, so that frames of both can be
// compared directly.
std::vector<uint8_t> RgbOf(const std::vector<uint32_t>& frame) {
    std::vector<uint8_t> rgb(frame.size() * 3);
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
    for (size_t p = 0; p < frame.size(); ++p) std::memcpy(&rgb[3 * p], bytes + 4 * p, 3);
    return rgb;
}

// Pins what a host sees before any frame is drawn: the plug-in's description, the values of a
// fresh instance, and how a picked look moves the values that were not given.
TEST(Frei0rModule, DescribesAFilterWithItsParameters) {
    Frei0rModule module;
    f0r_plugin_info_t info{};
    module.pluginInfo(&info);
    EXPECT_STREQ(info.name, "nitrate");
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
    EXPECT_EQ(info.num_params, 15);
    f0r_instance_t instance = module.construct(64, 48);
    ASSERT_NE(instance, nullptr);
    // A fresh instance reports the classic look.
    EXPECT_EQ(module.GetString(instance, "look"), "classic");
    EXPECT_DOUBLE_EQ(module.GetNumber(instance, "weave"), 0.3);
    // Numbers cross the interface as fractions of their useful range, here 150 out of 800; the
    // weave's 0.3 above is 3 out of 10.
    EXPECT_DOUBLE_EQ(module.GetNumber(instance, "specks"), 150.0 / 800);
    EXPECT_DOUBLE_EQ(module.GetNumber(instance, "vignette"), 0.35);
    EXPECT_EQ(module.GetString(instance, "tone"), "") << "the look's";
    EXPECT_EQ(module.GetString(instance, "seed"), "1");
    EXPECT_EQ(module.GetString(instance, "scale"), "auto");
    EXPECT_EQ(module.GetString(instance, "set"), "");
    EXPECT_EQ(module.GetNumber(instance, "advance on every update"), 0.0);
    EXPECT_DOUBLE_EQ(module.GetNumber(instance, "film rate"), 0.2) << "24 of 120";
    // Colour channels are floats in frei0r, so 163 / 255 is compared with a tolerance and not as
    // an exact double.
    EXPECT_NEAR(module.GetColour(instance, "tone colour").r, 0xA3 / 255.0, 1e-6);
    EXPECT_EQ(module.GetString(instance, "time unit"), "seconds");
    // A look sets the values it stands for, unless they were given.
    module.Set(instance, "look", "old");
    EXPECT_DOUBLE_EQ(module.GetNumber(instance, "weave"), 0.4);
    // From here the grain is given. The next look moves the weave to 0.6 but must leave the grain
    // at 0.5.
    module.Set(instance, "grain", 0.5);
    module.Set(instance, "look", "ancient");
    EXPECT_DOUBLE_EQ(module.GetNumber(instance, "weave"), 0.6);
    EXPECT_DOUBLE_EQ(module.GetNumber(instance, "grain"), 0.5);
    EXPECT_DOUBLE_EQ(module.GetNumber(instance, "vignette"), 0.6);
    module.destruct(instance);
    // Hosts show a double as it is: each explanation says what 0 and 1 are.
    f0r_param_info_t grain{};
    module.paramInfo(&grain, module.Index("grain"));
    EXPECT_NE(std::string(grain.explanation).find("0 off, 1 = 16"), std::string::npos) << grain.explanation;
}

// The row of the setting table a parameter of the module presents.
const frontend::Setting* SettingOfParameter(const char* name) {
    // Compares through ParameterName because the table spells names its own way, with hyphens
    // where the module has spaces. An unknown name gives null, which the callers assert against
    // before they use the row.
    for (const frontend::Setting& row : frontend::SettingTable()) {
        if (frontend::ParameterName(row) == name) return &row;
    }
    return nullptr;
}

// Projects and ffmpeg's positional lists name parameters by number: the
// numbers stay, and a new parameter takes the next one.
TEST(Frei0rModule, KeepsEveryParametersNumber) {
    // The list below is fixed in this test on purpose. Reordering or removing a parameter in the
    // module fails here, while one appended at the end passes.
    Frei0rModule module;
    const char* const kByNumber[] = {"look",  "advance on every update", "weave", "grain",    "flicker",
                                     "scratches", "specks", "set",       "seed",  "scale",    "tone",
                                     "vignette",  "film rate", "tone colour", "time unit"};
    f0r_plugin_info_t info{};
    module.pluginInfo(&info);
    // At least as many, not exactly as many, so a new last parameter does not break this test. It
    // must hold before the loop, which would otherwise leave missing ones unnoticed.
    ASSERT_GE(info.num_params, static_cast<int>(std::size(kByNumber)));
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t param{};
        module.paramInfo(&param, i);
        if (i < static_cast<int>(std::size(kByNumber))) {
            EXPECT_STREQ(param.name, kByNumber[i]) << i;
        }
    }
}

// Checks both directions: every parameter of the module has a row marked for the filter, and every
// row so marked appears as a parameter. Rows meant for other hosts must stay out.
TEST(Frei0rModule, NamesAndExplainsItsParametersFromTheSettingTable) {
    Frei0rModule module;
    f0r_plugin_info_t info{};
    module.pluginInfo(&info);
    std::set<std::string> listed;
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t param{};
        module.paramInfo(&param, i);
        const frontend::Setting* setting = SettingOfParameter(param.name);
        ASSERT_NE(setting, nullptr) << param.name;
        EXPECT_NE(setting->hosts & frontend::kFilterHost, 0u) << param.name;
        listed.insert(setting->name);
        const std::string explanation = param.explanation;
        // A search backwards that may start at position 0 only finds a match there, so this asks
        // whether the explanation begins with the table's help. More text may follow it.
        EXPECT_EQ(explanation.rfind(frontend::UsefulHelp(*setting), 0), 0u) << explanation;
        // A number from 0 to 1 is not explained by the limits of another unit.
        if (param.type == F0R_PARAM_DOUBLE) {
            EXPECT_EQ(explanation.find("at least"), std::string::npos) << explanation;
            const bool saysWhatOneIs = explanation.find(": 1 = ") != std::string::npos ||
                                       explanation.find(", 1 ") != std::string::npos;
            EXPECT_TRUE(saysWhatOneIs) << explanation;
        }
    }
    for (const frontend::Setting& row : frontend::SettingTable()) {
        // The set holds the row names collected above, so a filter row must be found once and any
        // other row not at all.
        EXPECT_EQ(listed.count(row.name), (row.hosts & frontend::kFilterHost) != 0 ? 1u : 0u) << row.name;
    }
}

// Film frames at the filter's default rate.
constexpr double kFilmFrame = 1.0 / 24;

// Frames of the module for `frames` updates at the times of film frames 0,
// 1, 2..., with the parameters `configure` sets before each update.
template <typename Configure>
std::vector<std::vector<uint8_t>> ModuleFrames(Frei0rModule& module, int32_t width, int32_t height, int frames,
                                               Configure configure) {
    f0r_instance_t instance = module.construct(static_cast<unsigned>(width), static_cast<unsigned>(height));
    std::vector<std::vector<uint8_t>> out;
    for (int frame = 0; frame < frames; ++frame) {
        const auto in = RgbaFrame(width, height, static_cast<uint32_t>(frame));
        // The output starts out filled with a pattern, so pixels the module leaves alone do not
        // pass for drawn ones.
        std::vector<uint32_t> result(in.size(), 0xDEADBEEFu);
        // Called before every update and not just the first, because hosts set parameters between
        // frames. Callers that want one setting at the start test for frame 0.
        configure(instance, frame);
        // Frame k is asked for at k / 24 s, which is film frame k at the default rate, so each
        // update moves on by one frame, as one Tick does in HostFrames.
        module.update(instance, frame * kFilmFrame, in.data(), result.data());
        const auto* inBytes = reinterpret_cast<const uint8_t*>(in.data());
        const auto* outBytes = reinterpret_cast<const uint8_t*>(result.data());
        // The effect works on colour alone; the alpha of each pixel must come out as it went in.
        for (size_t p = 0; p < in.size(); ++p) EXPECT_EQ(outBytes[4 * p + 3], inBytes[4 * p + 3]) << "alpha " << p;
        out.push_back(RgbOf(result));
    }
    module.destruct(instance);
    return out;
}

// The same frames through the tool's host with the given settings.
std::vector<std::vector<uint8_t>> HostFrames(int32_t width, int32_t height, int frames,
                                             const frontend::EffectSettings& settings) {
    // The reference for most tests below. It uses the same salts as ModuleFrames, the frame's
    // number, so equal settings must give equal bytes.
    frontend::EffectHost host(width, height, settings);
    std::vector<std::vector<uint8_t>> out;
    for (int frame = 0; frame < frames; ++frame) {
        auto rgb = RgbOf(RgbaFrame(width, height, static_cast<uint32_t>(frame)));
        // A tick before each draw makes every frame a new film frame; without it the host would
        // draw a redraw of the one before.
        host.Tick();
        host.DrawInBands(rgb.data());
        out.push_back(std::move(rgb));
    }
    return out;
}

// A frame size for the parameterised test below.
struct SizeCase {
    int32_t width, height;
};

class Frei0rSizes : public ::testing::TestWithParam<SizeCase> {};

// The module and the tool's host are separate builds of the same effect, so their frames are
// compared byte for byte over sizes with odd edges, small areas and long rows. The look and the
// seed are set again before each update, which must change nothing.
TEST_P(Frei0rSizes, GiveTheToolsFramesAndKeepTheAlpha) {
    const SizeCase c = GetParam();
    Frei0rModule module;
    const auto frames = ModuleFrames(module, c.width, c.height, 5, [&](f0r_instance_t instance, int) {
        module.Set(instance, "look", "old");
        module.Set(instance, "seed", "77");
    });
    frontend::EffectSettings settings = frontend::SettingsForLook(*frontend::FindLook("old"));
    settings.seed = 77;
    EXPECT_EQ(frames, HostFrames(c.width, c.height, 5, settings));
}

// 6x6 sits right above the 5x5 that the next test expects to be copied through; 1366x8 has rows
// far longer than the picture is high.
INSTANTIATE_TEST_SUITE_P(Hosts, Frei0rSizes,
                         ::testing::Values(SizeCase{322, 241}, SizeCase{64, 48}, SizeCase{6, 6}, SizeCase{1366, 8}));

// A host cannot always react to a failed construct, so the module takes any size and hands the
// frame on unchanged where the effect does not apply.
TEST(Frei0rModule, SizesTheEffectDoesNotTakeAreCopiedThrough) {
    Frei0rModule module;
    // 0x0 gives empty vectors whose data pointers may be null, so the update must not read or
    // write anything. 40000x6 is high enough but too wide.
    for (auto [width, height] : {std::pair{5, 5}, std::pair{1, 1}, std::pair{40000, 6}, std::pair{0, 0}}) {
        f0r_instance_t instance = module.construct(static_cast<unsigned>(width), static_cast<unsigned>(height));
        ASSERT_NE(instance, nullptr) << width << "x" << height;
        const auto in = RgbaFrame(width, height, 3);
        std::vector<uint32_t> out(in.size(), 0);
        module.update(instance, 0.0, in.data(), out.data());
        EXPECT_EQ(out, in) << width << "x" << height;
        module.destruct(instance);
    }
    // Sizes no machine could hold: constructed all the same.
    f0r_instance_t huge = module.construct(4000000000u, 4000000000u);
    // Just construct and destruct are tried here: no input could be made for it. The 1.6e19 pixels
    // still fit in 64 bits, but at four bytes each their size does not, so a product taken
    // carelessly would wrap to something small.
    EXPECT_NE(huge, nullptr);
    module.destruct(huge);
}

// The module's frame at each of `times`, in that order, on the same input.
std::vector<std::vector<uint32_t>> FramesAt(Frei0rModule& module, f0r_instance_t instance,
                                            const std::vector<double>& times) {
    // One input for all times, so two frames differ only by what the effect does at those times.
    const auto in = RgbaFrame(64, 48, 1);
    std::vector<std::vector<uint32_t>> frames;
    for (double time : times) {
        std::vector<uint32_t> out(in.size());
        module.update(instance, time, in.data(), out.data());
        frames.push_back(std::move(out));
    }
    return frames;
}

// The frames played in order on one instance are the reference; a second instance then has to give
// the same ones in orders that force it back and far ahead.
TEST(Frei0rModule, AFilmFrameIsTheSameHoweverItIsReached) {
    Frei0rModule module;
    // In order, film frames 0 to 199 and one an hour in.
    std::vector<double> inOrder;
    for (int frame = 0; frame < 200; ++frame) inOrder.push_back(frame * kFilmFrame);
    // 3600 s at 24 a second is film frame 86400. It becomes entry 200 of the list, which the fixed
    // order below names.
    inOrder.push_back(3600.0);
    f0r_instance_t reference = module.construct(64, 48);
    const auto expected = FramesAt(module, reference, inOrder);
    module.destruct(reference);
    // Backwards, shuffled, jumping an hour and back, each frame twice.
    std::vector<size_t> order;
    // The index is compared before it is lowered, so the body sees 200 down to 0 and the unsigned
    // counter does not wrap inside it.
    for (size_t i = inOrder.size(); i-- > 0;) order.push_back(i);
    uint32_t dice = 99;
    // The starting number is fixed, so the shuffled order is the same on every run.
    for (int i = 0; i < 300; ++i) order.push_back(testing::NextDice(dice) % inOrder.size());
    for (size_t i : {size_t{200}, size_t{3}, size_t{200}, size_t{199}, size_t{0}}) order.push_back(i);
    f0r_instance_t seeking = module.construct(64, 48);
    for (size_t i : order) {
        // The same time twice in one call: the second update must hold the frame and not advance.
        const auto frame = FramesAt(module, seeking, {inOrder[i], inOrder[i]});
        ASSERT_EQ(frame[0], expected[i]) << "film frame at " << inOrder[i] << " s";
        ASSERT_EQ(frame[1], expected[i]) << "held at " << inOrder[i] << " s";
    }
    module.destruct(seeking);
}

// Values that change every film frame, as keyframes change them: the
// weave, grain, scratches and specks, and the vignette.
void SetKeyedValues(Frei0rModule& module, f0r_instance_t instance, int frame) {
    // The five values set below count as given, so the look decides just what is left, such as the
    // tone and the flicker.
    module.Set(instance, "look", "old");
    // The cycles have lengths 11, 5, 9, 9 and 4, which fall together again after 1980 frames, so
    // no two of the 70 frames in the test share all values. At frame 4 the weave is 12 % 11 = 1,
    // or 0.1. Each cycle also passes through 0, the value that turns its part off.
    module.Set(instance, "weave", (frame * 3 % 11) / 10.0);
    module.Set(instance, "grain", (frame % 5) / 4.0);
    module.Set(instance, "scratches", (frame * 5 % 9) / 8.0);
    module.Set(instance, "specks", (frame * 7 % 9) / 8.0);
    module.Set(instance, "vignette", (frame % 4) / 3.0);
}

// When the settings change at each frame, the state kept for earlier settings is of no use to the
// next. The rule checked is that frame n depends on its own settings and number, and not on what
// the instance drew before.
TEST(Frei0rModule, WithValuesChangingEveryFrameAFrameIsItsSettingsFrameInAnyOrder) {
    Frei0rModule module;
    constexpr int kFrames = 70;  // past the first checkpoint
    // Each frame from a render of its own values from the start.
    std::vector<std::vector<uint32_t>> expected;
    // A new instance for every frame, holding one set of values from its first update to its last.
    // This takes 1 + 2 + ... + 70 = 2485 updates, which is why the picture is small.
    for (int frame = 0; frame < kFrames; ++frame) {
        f0r_instance_t fresh = module.construct(64, 48);
        SetKeyedValues(module, fresh, frame);
        std::vector<double> times;
        for (int earlier = 0; earlier <= frame; ++earlier) times.push_back(earlier * kFilmFrame);
        expected.push_back(FramesAt(module, fresh, times).back());
        module.destruct(fresh);
    }
    std::vector<int> sequential(kFrames);
    for (int frame = 0; frame < kFrames; ++frame) sequential[static_cast<size_t>(frame)] = frame;
    std::vector<int> reverse(sequential.rbegin(), sequential.rend());
    std::vector<int> shuffled = sequential;
    uint32_t dice = 7;
    // A shuffle from the end: each place is swapped with one at or before it, so every frame stays
    // in the list exactly once.
    for (size_t i = shuffled.size(); i > 1; --i) {
        std::swap(shuffled[i - 1], shuffled[(dice = dice * 1664525u + 1013904223u) % i]);
    }
    // A frame shown again after others, and an hour's jump between.
    std::vector<int> revisits = {5, 64, 63, 5, 0, 69, 64, 5};
    // Named so that a failure says which order broke.
    const std::pair<const char*, const std::vector<int>*> orders[] = {
        {"sequential", &sequential}, {"reverse", &reverse}, {"shuffled", &shuffled}, {"revisits", &revisits}};
    for (const auto& [name, order] : orders) {
        f0r_instance_t instance = module.construct(64, 48);
        for (int frame : *order) {
            SetKeyedValues(module, instance, frame);
            // The jump is made with the frame's own values already set, so the instance has to
            // come back from film frame 86400 under the very settings it is then compared for.
            if (order == &revisits) FramesAt(module, instance, {3600.0});
            ASSERT_EQ(FramesAt(module, instance, {frame * kFilmFrame})[0], expected[static_cast<size_t>(frame)])
                << "frame " << frame << " in the " << name << " order";
        }
        module.destruct(instance);
    }
}

// First the times that name a frame, then those that do not, then the switch that ignores time.
// The parts build on each other: each goes on from the frame the one before showed last.
TEST(Frei0rModule, TimesInsideAFilmFrameHoldItAndTimesThatAreNoTimeAdvance) {
    Frei0rModule module;
    f0r_instance_t instance = module.construct(64, 48);
    // At 25 video frames a second, film frame 24 is shown at 25/25 s; frame
    // 23 from 24/25 s; the times land on the frames they mean.
    const auto frames = FramesAt(module, instance, {24.0 / 25, 24.5 / 25, 25.0 / 25, 1.0, 23.0 / 24, 1.0 / 24 * 24});
    EXPECT_EQ(frames[0], frames[1]) << "inside one film frame";
    EXPECT_NE(frames[1], frames[2]);
    EXPECT_EQ(frames[2], frames[3]);
    EXPECT_EQ(frames[4], frames[0]) << "23/24 s is film frame 23, as 24/25 s is";
    EXPECT_EQ(frames[5], frames[3]);
    // A time that is none, negative or beyond ten hours shows the frame
    // after the one shown last.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double stuck = -3.6893488147419103e+20;  // what ffmpeg passes after some filters
    // Four updates without a usable time, 1e9 s being past the ten hours. Counting on from frame
    // 24, they must show 25, 26, 27 and 28.
    const auto advancing = FramesAt(module, instance, {nan, std::numeric_limits<double>::infinity(), stuck, 1e9});
    // The same four frames asked for by their times. This also leaves 28 as the last one shown,
    // which the next part counts from.
    const auto after = FramesAt(module, instance, {25.0 / 24, 26.0 / 24, 27.0 / 24, 28.0 / 24});
    EXPECT_EQ(advancing, after) << "frames 25 to 28, one an update";
    module.Set(instance, "advance on every update", 1.0);
    // 5.0 s would be film frame 120, and the same one twice. With the switch on, the time is
    // ignored and the updates show frames 29 and 30.
    const auto everyUpdate = FramesAt(module, instance, {5.0, 5.0});
    module.Set(instance, "advance on every update", 0.0);
    EXPECT_EQ(everyUpdate, FramesAt(module, instance, {29.0 / 24, 30.0 / 24})) << "whatever the time";
    module.destruct(instance);
}

// When film rate and video rate agree, no frame may be held or skipped, so the result must equal
// the tool's run with one tick for each frame.
TEST(Frei0rModule, AFilmRateOfTheHostsGivesTheFramesOfTheStream) {
    // At 25 film frames a second and 25 video frames, one new frame an
    // update: the tool's frames.
    Frei0rModule module;
    f0r_instance_t instance = module.construct(64, 48);
    // The parameter is a fraction of 120 a second, so 25 / 120 stands for 25 film frames a second.
    module.Set(instance, "film rate", 25.0 / 120);
    std::vector<std::vector<uint8_t>> at25;
    for (int frame = 0; frame < 5; ++frame) {
        const auto in = RgbaFrame(64, 48, static_cast<uint32_t>(frame));
        std::vector<uint32_t> out(in.size());
        module.update(instance, frame / 25.0, in.data(), out.data());
        at25.push_back(RgbOf(out));
    }
    module.destruct(instance);
    EXPECT_EQ(at25, HostFrames(64, 48, 5, frontend::SettingsForLook(*frontend::FindLook("classic"))));
}

// The rate and the unit are read at each update, with no memory of the rate used before. A changed
// rate therefore shows the frame the new rate gives for the whole time from 0, not a frame counted
// on from the last one.
TEST(Frei0rModule, TheFilmRateAndTimeUnitInForceAtATimeSayWhichFrameItShows) {
    Frei0rModule module;
    // The frame a fresh instance shows at `seconds` at rate `rate` (of 120).
    const auto fresh = [&](double rate, double seconds) {
        f0r_instance_t instance = module.construct(64, 48);
        module.Set(instance, "film rate", rate);
        auto frame = FramesAt(module, instance, {seconds})[0];
        module.destruct(instance);
        return frame;
    };
    // A rate keyed or edited on the way, a rate that is not a number, and a
    // unit changed on the way: each frame is the one its rate and unit show
    // at its time, as a render from the start with them gives it.
    f0r_instance_t instance = module.construct(64, 48);
    // Not a number is refused, so the default 0.2 stays in force.
    module.Set(instance, "film rate", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(FramesAt(module, instance, {0.5})[0], fresh(0.2, 0.5)) << "24 a second, as at first";
    module.Set(instance, "film rate", 0.05);
    // 0.05 of 120 is 6 a second, and 0.52 s x 6 = 3.12 is film frame 3.
    EXPECT_EQ(FramesAt(module, instance, {0.52})[0], fresh(0.05, 0.52)) << "6 a second from here";
    // Guards the comparison above: at 24 a second the same time is frame 12, so a rate that was
    // ignored would be noticed.
    EXPECT_NE(fresh(0.05, 0.52), fresh(0.2, 0.52));
    module.Set(instance, "film rate", 1.0);
    // At 120 a second the two times are frames 62 and 36. The second entry is compared, which was
    // reached by going back.
    EXPECT_EQ(FramesAt(module, instance, {0.52, 0.3})[1], fresh(1.0, 0.3)) << "120 a second, back in time";
    EXPECT_DOUBLE_EQ(module.GetNumber(instance, "film rate"), 1.0);
    module.Set(instance, "time unit", "milliseconds");
    EXPECT_EQ(FramesAt(module, instance, {300.0})[0], fresh(1.0, 0.3)) << "300 ms";
    // The refused unit leaves milliseconds in force, so seconds have to be chosen again before the
    // last check.
    module.Set(instance, "time unit", "minutes");
    EXPECT_EQ(module.GetString(instance, "time unit"), "milliseconds") << "an unknown unit changes nothing";
    module.Set(instance, "time unit", "seconds");
    EXPECT_EQ(FramesAt(module, instance, {0.3})[0], fresh(1.0, 0.3));
    module.destruct(instance);
}

// A parameter chosen as this is left out, as a host that has not heard of it.
constexpr const char* kNotPushed = "(not pushed)";

// Every parameter at the value a fresh instance reports, in index order, as
// GStreamer and Kdenlive set them before the first frame; `chosen` then
// stands for what the user picked.
void PushEveryParameter(Frei0rModule& module, f0r_instance_t instance,
                        const std::map<std::string, std::string>& chosen) {
    // Sets parameters in the order of their numbers, so the look comes first and the values,
    // pushed at their defaults, follow it. The module must not take those defaults for choices, or
    // they would undo the look.
    f0r_plugin_info_t info{};
    module.pluginInfo(&info);
    // The defaults are read from a separate instance, because the one being set may already hold
    // other values, and picking a look changes what it reports.
    f0r_instance_t fresh = module.construct(64, 48);
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t param{};
        module.paramInfo(&param, i);
        const auto pick = chosen.find(param.name);
        // Leaves the parameter out altogether, which is different from pushing its default: the
        // module can tell that a host did not set every one.
        if (pick != chosen.end() && pick->second == kNotPushed) continue;
        if (param.type == F0R_PARAM_STRING) {
            const std::string value = pick != chosen.end() ? pick->second : module.GetString(fresh, param.name);
            module.Set(instance, param.name, value.c_str());
        } else if (param.type == F0R_PARAM_COLOR) {
            // A colour is pushed at its default even when `chosen` names it; only being left out
            // is honoured.
            module.SetColour(instance, param.name, module.GetColour(fresh, param.name));
        } else {
            // Switches come this way too, as frei0r passes them as doubles. A chosen text must be
            // a number here, or the conversion throws.
            module.Set(instance, param.name, pick != chosen.end() ? std::stod(pick->second) : module.GetNumber(fresh, param.name));
        }
    }
    module.destruct(fresh);
}

// Three kinds of host: one that sets everything, one whose project is from before some parameters
// existed, and one that leaves out a parameter that every project has. For the first two the
// defaults mean nothing was chosen; for the third they count as given.
TEST(Frei0rModule, EveryParameterPushedAtItsDefaultLeavesTheLookAlone) {
    Frei0rModule module;
    const auto pushed = ModuleFrames(module, 64, 48, 4, [&](f0r_instance_t instance, int frame) {
        if (frame == 0) PushEveryParameter(module, instance, {{"look", "old"}});
    });
    EXPECT_EQ(pushed, HostFrames(64, 48, 4, frontend::SettingsForLook(*frontend::FindLook("old"))));
    // A project saved before the parameters that came later pushes every
    // other one.
    std::map<std::string, std::string> older{{"look", "old"}}, withoutWeave = older;
    // The table marks the rows that older projects lack, so a parameter added with that mark is
    // covered here without a change to the test.
    for (const frontend::Setting& row : frontend::SettingTable()) {
        if (row.unsetInOlderProjects) older[frontend::ParameterName(row)] = kNotPushed;
    }
    // More than the look alone: at least one row carries the mark, otherwise the older project
    // would be the same case as the first.
    ASSERT_GT(older.size(), 1u);
    const auto olderFrames = ModuleFrames(module, 64, 48, 4, [&](f0r_instance_t instance, int frame) {
        if (frame == 0) PushEveryParameter(module, instance, older);
    });
    EXPECT_EQ(olderFrames, pushed);
    // A host that leaves out one of the others does not set every one: the
    // defaults it passes are given.
    withoutWeave["weave"] = kNotPushed;
    const auto given = ModuleFrames(module, 64, 48, 4, [&](f0r_instance_t instance, int frame) {
        if (frame == 0) PushEveryParameter(module, instance, withoutWeave);
    });
    // The pushed defaults are the classic look's values, and taken as given they override those of
    // "old", so the frames must differ.
    EXPECT_NE(given, pushed);
}

// A value the filter's parameter of this kind takes and its default is
// not, or nothing for the settings that are no choice of the effect's.
std::optional<std::string> AnotherText(frontend::SettingKind kind) {
    // Every kind is listed and there is no default branch, so a compiler that warns about missing
    // cases points here when a kind is added. The return after the switch is for values outside
    // the enumeration.
    switch (kind) {
        case frontend::SettingKind::Look:
            return "ancient";
        case frontend::SettingKind::SetCommand:
            return "s,6,9,4,500,600,0";
        case frontend::SettingKind::Tone:
            return "mono";
        case frontend::SettingKind::Scale:
            return "3";
        case frontend::SettingKind::Seed:
            return "7";
        case frontend::SettingKind::SetValue:
        case frontend::SettingKind::Decimal:
            // For a value with 10 as its top this stands for 9, for the grain with its 16 it is
            // 14.4 before rounding. It is far enough from the classic look's values to change the
            // picture.
            return "0.9";  // of the filter's 0 to 1
        case frontend::SettingKind::Flag:
        case frontend::SettingKind::FilmRate:
        case frontend::SettingKind::SpeckSheet:
        case frontend::SettingKind::Cells:
        case frontend::SettingKind::Rate:
        case frontend::SettingKind::ToneColour:
        case frontend::SettingKind::Advance:
        case frontend::SettingKind::TimeUnit:
            return std::nullopt;
    }
    return std::nullopt;
}

// Catches a parameter that is listed and stored but not passed on to the effect: each is changed
// alone on a new instance, and the frames must not stay as they were.
TEST(Frei0rModule, EveryParameterOfAnEffectChoiceChangesTheFrames) {
    Frei0rModule module;
    const auto fresh = ModuleFrames(module, 64, 48, 4, [](f0r_instance_t, int) {});
    f0r_plugin_info_t info{};
    module.pluginInfo(&info);
    int tried = 0;
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t param{};
        module.paramInfo(&param, i);
        const frontend::Setting* setting = SettingOfParameter(param.name);
        ASSERT_NE(setting, nullptr) << param.name;
        const auto text = AnotherText(setting->kind);
        // Kinds without another value, such as the film rate and the time unit, are passed over.
        if (!text) continue;
        const auto changed = ModuleFrames(module, 64, 48, 4, [&](f0r_instance_t instance, int frame) {
            if (frame != 0) return;
            if (param.type == F0R_PARAM_DOUBLE) {
                module.Set(instance, param.name, std::stod(*text));
            } else {
                module.Set(instance, param.name, text->c_str());
            }
        });
        EXPECT_NE(changed, fresh) << param.name << " = " << *text << " leaves the frames as they were";
        ++tried;
    }
    // Without this the loop could skip every parameter and still pass.
    EXPECT_GE(tried, 11) << "the look, the set command, five values, tone, vignette, scale and seed";
}

// A refused text must leave the earlier choice in force and must not make the module take the
// defaults around it as given. Both would show as frames that differ from the plain "old" look.
TEST(Frei0rModule, ARefusedTextAmongTheDefaultsChangesNothingElse) {
    // gst-launch-1.0 ... frei0r-filter-nitrate look=old seed=0: GStreamer sets
    // every parameter before the first frame, the refused one among them.
    const auto old = HostFrames(64, 48, 3, frontend::SettingsForLook(*frontend::FindLook("old")));
    // 4294967296 is 2 to the 32nd, one more than a 32-bit seed holds. Others are nearly right,
    // such as a number with a letter after it, a comma for the point or a leading space, to check
    // that the whole text has to fit.
    const std::pair<const char*, const char*> refused[] = {
        {"seed", "0"},      {"seed", "1630217319"}, {"seed", "4294967296"}, {"scale", "abc"}, {"scale", "2x"},
        {"scale", "1,5"},   {"scale", "0.1"},       {"tone", "purple"},     {"set", "hello"}, {"set", "s,1,2,3"},
        {"look", "oldest"}, {"tone", " sepia"}};
    for (const auto& entry : refused) {
        // Named apart: clang 14 lets no lambda capture a structured binding.
        const char* const name = entry.first;
        const char* const text = entry.second;
        Frei0rModule module;
        const auto frames = ModuleFrames(module, 64, 48, 3, [&](f0r_instance_t instance, int frame) {
            if (frame != 0) return;
            // When the refused name is the look itself, the map keeps the first of two equal keys,
            // so "old" is pushed here and the refused look arrives with the separate call after
            // it.
            PushEveryParameter(module, instance, {{"look", "old"}, {name, text}});
            module.Set(instance, name, text);  // the look's too, after "old"
        });
        EXPECT_EQ(frames, old) << name << "=" << text;
        // Refused mid-stream too: the frames go on as before.
        const auto later = ModuleFrames(module, 64, 48, 3, [&](f0r_instance_t instance, int frame) {
            std::map<std::string, std::string> chosen{{"look", "old"}};
            // Assignment replaces an existing entry, unlike the list above, so a refused look is
            // pushed in place of "old" at this frame. The look picked at the earlier frames must
            // hold.
            if (frame == 2) chosen[name] = text;
            PushEveryParameter(module, instance, chosen);
        });
        EXPECT_EQ(later, old) << name << "=" << text << " at the last frame";
    }
}

// The frame n of a render with these settings from the start.
std::vector<uint8_t> FreshFrame(int32_t width, int32_t height, int n, const frontend::EffectSettings& settings) {
    // Counting starts at 0, so frame n is the last of n + 1. Its input is salted with n as well,
    // the same input ModuleFrames gives that frame.
    return HostFrames(width, height, n + 1, settings).back();
}

// The filter's frames, with `configure` before each update, against the
// tool's host with the settings `expected` gives for each frame, each from
// a render of those settings from the start.
template <typename Configure, typename Expected>
void ExpectFrames(int frames, Configure configure, Expected expected) {
    // One instance runs through all frames while the settings may change. Each result is compared
    // with a whole new render, because a frame under new settings is the one those settings give
    // from the start and not a continuation of the old state.
    Frei0rModule module;
    const auto filtered = ModuleFrames(module, 64, 48, frames, [&](f0r_instance_t instance, int frame) {
        configure(module, instance, frame);
    });
    for (int frame = 0; frame < frames; ++frame) {
        EXPECT_EQ(filtered[frame], FreshFrame(64, 48, frame, expected(frame))) << "frame " << frame;
    }
}

// Builds settings through the same Choose and Resolve the front-ends share, so the expected side
// obeys the same rules for given values and looks. Choose answers with a problem or nothing, hence
// the EXPECT_FALSE. The map hands the choices over in order of their names, not as written.
frontend::EffectSettings LookWith(const char* look, std::map<std::string, std::string> chosen) {
    frontend::Choices choices;
    EXPECT_FALSE(frontend::Choose(choices, "look", look)) << look;
    for (const auto& [name, text] : chosen) EXPECT_FALSE(frontend::Choose(choices, name, text)) << name;
    return frontend::Resolve(choices);
}

// A value equal to the default still counts when the host shows that it was chosen: by setting few
// parameters, as in the first part, or by a value that differs from the parameter's own default,
// as in the second.
TEST(Frei0rModule, AValueGivenOverridesTheLookEvenAtItsDefault) {
    // melt look=old weave=0.3: the classic look's weave, chosen on purpose.
    ExpectFrames(
        3,
        [](Frei0rModule& module, f0r_instance_t instance, int) {
            module.Set(instance, "look", "old");
            // 0.3 of the useful range of 10 is the 3 in the expected settings; "old" alone would
            // have 4.
            module.Set(instance, "weave", 0.3);
        },
        [](int) { return LookWith("old", {{"weave", "3"}}); });
    // A tone picked in an editor's panel, equal to the default look's.
    ExpectFrames(
        3,
        [](Frei0rModule& module, f0r_instance_t instance, int frame) {
            // The tone's own default is no text at all, so "sepia" is a choice even among pushed
            // defaults. Without it "ancient" would bring its own tone.
            if (frame == 0) PushEveryParameter(module, instance, {{"look", "ancient"}, {"tone", "sepia"}});
        },
        [](int) { return LookWith("ancient", {{"tone", "sepia"}}); });
}

// With every parameter pushed each time, the weave at 0.3 looks like an untouched default. It was
// 0.2 at the frame before, so the module must remember it as given; otherwise frames 1 and 3 would
// jump to the look's 0.4.
TEST(Frei0rModule, AKeyframedValueThroughTheDefaultStaysGiven) {
    // An editor sets every parameter before every frame; the weave's keys
    // pass through the default look's 0.3 on the way from 0.2 to 0.5.
    const double weaves[] = {0.2, 0.3, 0.4, 0.3, 0.5};
    ExpectFrames(
        5,
        [&](Frei0rModule& module, f0r_instance_t instance, int frame) {
            // The number travels as text with six decimals, such as "0.300000", and is turned back
            // into a double by PushEveryParameter. The expected side rounds to whole steps, so 0.3
            // becomes 3.
            PushEveryParameter(module, instance, {{"look", "old"}, {"weave", std::to_string(weaves[frame])}});
        },
        [&](int frame) { return LookWith("old", {{"weave", std::to_string(std::lround(weaves[frame] * 10))}}); });
}

// Compares one instance that is told its weave once with another that is told everything at each
// update. Setting a value again must not restart the effect or move it on.
TEST(Frei0rModule, ParametersSetAgainUnchangedChangeNothing) {
    // As MLT does: every parameter again before every update.
    Frei0rModule module;
    const auto once = ModuleFrames(module, 64, 48, 6, [&](f0r_instance_t instance, int frame) {
        if (frame == 0) module.Set(instance, "weave", 0.7);
    });
    const auto everyFrame = ModuleFrames(module, 64, 48, 6, [&](f0r_instance_t instance, int) {
        module.Set(instance, "look", "classic");
        module.Set(instance, "weave", 0.7);
        // 0.125 of 16 is 2, the classic look's grain. This and the tone and seed around it repeat
        // what a fresh instance has, so given or not they lead to the same settings.
        module.Set(instance, "grain", 0.125);
        module.Set(instance, "tone", "sepia");
        module.Set(instance, "seed", "1");
    });
    EXPECT_EQ(once, everyFrame);
}

// The set command replaces the six values and nothing else, so the expected settings start as a
// copy of the classic ones and keep their tone and vignette.
TEST(Frei0rModule, AChangeMidStreamGivesTheNewSettingsFramesAndKeepsTheLooksToneAndVignette) {
    Frei0rModule module;
    const auto changed = ModuleFrames(module, 64, 48, 6, [&](f0r_instance_t instance, int frame) {
        if (frame == 3) module.Set(instance, "set", "s,5,3,2,400,200,0");
    });
    frontend::EffectSettings before = frontend::SettingsForLook(*frontend::FindLook("classic"));
    frontend::EffectSettings after = before;
    after.values = {5, 3, 2, 400, 200, 0};
    for (int frame = 0; frame < 6; ++frame) {
        // From the change on, frame 3 is the fourth frame of a render with the new settings, not
        // the first: the numbering goes on while the state is the new settings' own.
        EXPECT_EQ(changed[frame], FreshFrame(64, 48, frame, frame < 3 ? before : after)) << "frame " << frame;
    }
}

// The second instance has another look and is updated first at every frame. Any state shared
// inside the module would show in the frames of the first, which must equal a run without a
// neighbour.
TEST(Frei0rModule, InstancesAreIndependent) {
    Frei0rModule module;
    const auto alone = ModuleFrames(module, 64, 48, 4, [](f0r_instance_t, int) {});
    f0r_instance_t a = module.construct(64, 48), b = module.construct(64, 48);
    module.Set(b, "look", "ancient");
    for (int frame = 0; frame < 4; ++frame) {
        const auto in = RgbaFrame(64, 48, static_cast<uint32_t>(frame));
        std::vector<uint32_t> outA(in.size()), outB(in.size());
        module.update(b, frame * kFilmFrame, in.data(), outB.data());
        module.update(a, frame * kFilmFrame, in.data(), outA.data());
        EXPECT_EQ(RgbOf(outA), alone[frame]) << frame;
    }
    module.destruct(a);
    module.destruct(b);
}

// Passes everything a broken host or project file might: numbers that are not finite, texts that
// almost fit, null pointers and parameter numbers that do not exist. The module has to keep its
// earlier choices and return.
TEST(Frei0rModule, HostileValuesAreIgnoredOrClamped) {
    Frei0rModule module;
    f0r_instance_t instance = module.construct(64, 48);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double value : {nan, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), -5.0,
                         1e300}) {
        module.Set(instance, "weave", value);
        const double weave = module.GetNumber(instance, "weave");
        // Comparisons with a value that is not a number are false, so this also fails if one was
        // stored.
        EXPECT_TRUE(weave >= 0.0 && weave <= 1.0) << value;
        module.Set(instance, "advance on every update", value);
    }
    std::string bytes;
    // Every byte value but 0, which would end the text.
    for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
    for (const char* text : {"", "s", "S,1,2,3,4,5,6", "s,9999999999,0,0,0,0,0", bytes.c_str(), "0", "1630217319",
                             "-1", "12x", "#ZZZZZZ", "auto ", "nan", "classic\n"}) {
        for (const char* name : {"look", "set", "seed", "scale", "tone"}) module.Set(instance, name, text);
    }
    // Null as the value, and then a valid pointer to a null text: two different places where the
    // module has to look before it reads.
    module.setParam(instance, nullptr, 0);
    f0r_param_string none = nullptr;
    module.setParam(instance, &none, 0);
    double anything = 0.5;
    // The numbers run from 0 to 14, so -1 here and 99 below name no parameter. The call with 99
    // must leave the caller's variable alone or at least not write past it.
    module.setParam(instance, &anything, -1);
    module.setParam(instance, &anything, 12);
    module.getParam(instance, &anything, 99);
    // None of the texts above may have taken the place of the first choices.
    EXPECT_EQ(module.GetString(instance, "look"), "classic");
    EXPECT_EQ(module.GetString(instance, "seed"), "1");
    EXPECT_EQ(module.GetString(instance, "scale"), "auto");
    EXPECT_EQ(module.GetString(instance, "set"), "");
    const auto in = RgbaFrame(64, 48, 2);
    std::vector<uint32_t> out(in.size());
    module.update(instance, 1.0, in.data(), out.data());
    // Without an input frame, and then without an instance. There is nothing to compare; that the
    // calls come back is the check.
    module.update(instance, 2.0, nullptr, out.data());
    module.update(nullptr, 2.0, in.data(), out.data());
    module.destruct(instance);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro of its own, while clang answers through __has_feature.
// That question is nested below because a preprocessor without it could not read the line
// otherwise.
#define NITRATE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NITRATE_ADDRESS_SANITIZER 1
#endif
#endif

#if !defined(NITRATE_ADDRESS_SANITIZER)
// A filter at 640x480 that has drawn a frame, then a change to scale 32,
// which needs a 32 MB speck sheet, with only a few MB more address space
// than the process has: 0 when the update copies the frame through.
int UpdateOutOfMemory() {
    // Runs in a child process of its own, as the limit it sets stays for the rest of the process.
    Frei0rModule module;
    f0r_instance_t instance = module.construct(640, 480);
    const auto in = RgbaFrame(640, 480, 8);
    std::vector<uint32_t> out(in.size(), 0);
    module.update(instance, 0.0, in.data(), out.data());
    // Shows that the effect was working before the limit, so the copy afterwards is the answer to
    // the lack of memory and not to a size or setting the effect does not take.
    const bool drawn = out != in;
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    // The first number in statm is the whole address space of the process in pages, the amount
    // RLIMIT_AS is measured against.
    statm >> pages;
    // Leaves 8 MiB (8 << 20 = 8388608 bytes) of room: enough for small allocations, too little for
    // the sheet.
    const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{8} << 20);
    const rlimit address{limit, limit};
    // A separate result of 2 tells a limit that could not be set from an update that went wrong.
    if (setrlimit(RLIMIT_AS, &address) != 0) return 2;
    module.Set(instance, "scale", "32");
    // Emptied so that the first frame's result cannot be taken for the second's.
    std::fill(out.begin(), out.end(), 0u);
    module.update(instance, 1.0, in.data(), out.data());
    return drawn && out == in ? 0 : 1;
}
#endif

TEST(Frei0rModule, AnUpdateThatRunsOutOfMemoryCopiesTheFrameThrough) {
#if defined(NITRATE_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit leaves";
#else
    // The statement runs in a child process, whose exit code carries the result back; the lowered
    // limit ends with it and does not reach the other tests.
    EXPECT_EXIT(std::exit(UpdateOutOfMemory()), ::testing::ExitedWithCode(0), "");
#endif
}

#if defined(NITRATE_TOOL_PATH)
// One case of choices made one after another next to a look, in every
// front-end: the ones kept are what the shared edit model keeps. An empty
// text resets a choice to the look's: the filter's empty set command or
// tone, a page's field reset; the tool has no reset and refuses it.
struct FrontEndCase {
    // The look is picked before any of the edits.
    const char* look;
    // In the order they are made, refused ones included: what was kept earlier has to survive a
    // refusal that follows.
    std::vector<std::pair<std::string, std::string>> edits;
    // What should be in force at the end. The tool is run with exactly these, and the expected
    // frames are made from them.
    std::vector<std::pair<std::string, std::string>> kept;
};

// All the front-ends draw this many frames, and the lists are compared whole, so one too few or
// too many is a difference as well.
constexpr int kFrontEndFrames = 3;
using Frames = std::vector<std::vector<uint8_t>>;

// Every frame starts from the same picture, unlike in HostFrames. It is copied each time because
// the host draws in place.
Frames ExpectedFrames(const std::vector<uint8_t>& picture, const frontend::EffectSettings& settings) {
    frontend::EffectHost host(64, 48, settings);
    Frames frames;
    for (int frame = 0; frame < kFrontEndFrames; ++frame) {
        auto rgb = picture;
        host.Tick();
        host.DrawInBands(rgb.data());
        frames.push_back(rgb);
    }
    return frames;
}

// The filter, every parameter set as an editor sets it before the first
// frame, then the edits: values as the fractions of their useful range.
Frames FilterFrames(const std::vector<uint32_t>& rgba, const FrontEndCase& c) {
    // Starts from a full push, so the edits come on top of defaults that must not count as given.
    Frei0rModule module;
    f0r_instance_t instance = module.construct(64, 48);
    PushEveryParameter(module, instance, {{"look", c.look}});
    for (const auto& [name, text] : c.edits) {
        const frontend::Setting& setting = *frontend::FindSetting(name);
        // The cases are written in the tool's units and the filter takes fractions, so a weave of
        // 7 with a top of 10 is sent as 0.7. Infinite values stay infinite through the division.
        // An empty text would throw here, so the cases reset text parameters only.
        if (setting.kind == frontend::SettingKind::SetValue || setting.kind == frontend::SettingKind::Decimal) {
            module.Set(instance, name, text == "nan" ? std::nan("") : std::stod(text) / setting.usefulMost);
        } else {
            module.Set(instance, name, text.c_str());
        }
    }
    Frames frames;
    for (int frame = 0; frame < kFrontEndFrames; ++frame) {
        std::vector<uint32_t> out(rgba.size());
        module.update(instance, frame * kFilmFrame, rgba.data(), out.data());
        frames.push_back(RgbOf(out));
    }
    module.destruct(instance);
    return frames;
}

// A file that cannot be opened reads as empty text, so a tool that wrote nothing shows as missing
// frames and not as an error here.
std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The tool refuses a command line with a refused option, with the shared
// message; the kept options make its frames.
Frames ToolFrames(const std::vector<uint8_t>& picture, const FrontEndCase& c, const std::string& folder) {
    {
        // The block closes the file, and so writes out its 3 x 9216 bytes, before the tool reads
        // it.
        std::ofstream in(folder + "/in.rgb", std::ios::binary);
        for (int frame = 0; frame < kFrontEndFrames; ++frame) {
            in.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
        }
    }
    // Each run writes the output and the error file anew, so what is read afterwards belongs to
    // the last run.
    const auto run = [&](const std::vector<std::pair<std::string, std::string>>& options) {
        std::string line = frontend::ShellWord(NITRATE_TOOL_PATH) + " filter --size 64x48 --look " + c.look;
        // The quotes keep the shell from expanding the stars of "s*5*3*2*400*200*0" or taking
        // "#12345" for a comment. The texts themselves must hold no single quote.
        for (const auto& [name, text] : options) line += " --" + name + " '" + text + "'";
        line += " <" + frontend::ShellWord(folder + "/in.rgb") + " >" + frontend::ShellWord(folder + "/out.rgb") +
                " 2>" + frontend::ShellWord(folder + "/errors.txt");
        return std::system(line.c_str());
    };
    // Every edit is judged alone with new choices, and each one that Choose refuses gets a run of
    // its own: the tool must fail and print the very same message.
    for (const auto& edit : c.edits) {
        frontend::Choices scratch;
        if (const auto problem = frontend::Choose(scratch, edit.first, edit.second)) {
            EXPECT_NE(run({edit}), 0) << edit.first << "=" << edit.second;
            EXPECT_NE(ReadAll(folder + "/errors.txt").find(*problem), std::string::npos) << *problem;
        }
    }
    // The run with the kept options comes last, so out.rgb holds its frames when it is read below.
    EXPECT_EQ(run(c.kept), 0) << ReadAll(folder + "/errors.txt");
    const std::string out = ReadAll(folder + "/out.rgb");
    Frames frames;
    // Cuts the output into whole frames. A piece left over at the end is dropped, which leaves one
    // frame fewer than expected and so fails the comparison.
    for (size_t at = 0; at + picture.size() <= out.size(); at += picture.size()) {
        frames.emplace_back(out.begin() + static_cast<std::ptrdiff_t>(at),
                            out.begin() + static_cast<std::ptrdiff_t>(at + picture.size()));
    }
    return frames;
}

// The engine hands out a buffer for the size asked, which is then filled. It is asked for an empty
// text as well, with size 0, so the text of the call before does not stay in force.
void WriteTunerText(const std::string& text) {
    if (!text.empty()) std::memcpy(TunerText(static_cast<uint32_t>(text.size())), text.data(), text.size());
    else TunerText(0);
}

// The page's engine answers each field with the shared message; the page
// starts the effect with the fields it took, less those reset.
Frames EngineFrames(const std::vector<uint32_t>& rgba, const FrontEndCase& c) {
    // The fields the page would hold, in the order they were taken. The engine's functions take no
    // instance, so its state is shared and each case has to set up picture, text and start again.
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& edit : c.edits) {
        const auto& [name, text] = edit;
        WriteTunerText(name + "=" + text);
        // Copied into a string at once, before another call to the engine.
        const std::string problem = TunerCheck();
        frontend::Choices scratch;
        EXPECT_EQ(problem, frontend::Choose(scratch, name, text).value_or("")) << name << "=" << text;
        // An empty text takes the earlier entries of that name out of the list, which leaves the
        // value to the look. The lambda captures the whole edit, as clang 14 does not let it
        // capture the names bound from it.
        if (text.empty()) std::erase_if(fields, [&edit](const auto& field) { return field.first == edit.first; });
        if (problem.empty()) fields.push_back(edit);
    }
    // One line for each choice, with the look first.
    std::string lines = std::string("look=") + c.look;
    for (const auto& [name, text] : fields) lines += "\n" + name + "=" + text;
    // 64 x 48 pixels of four bytes, 12288 in all, are put in place before the engine is told their
    // size.
    std::memcpy(TunerInput(static_cast<uint32_t>(4 * rgba.size())), rgba.data(), 4 * rgba.size());
    EXPECT_EQ(TunerSetPicture(64, 48), 1);
    WriteTunerText(lines);
    // The text with the lines must be written before the start, which reads it; on a failure the
    // engine's own message is shown.
    EXPECT_EQ(TunerStart(), 1) << TunerProblem();
    Frames frames;
    for (int frame = 0; frame < kFrontEndFrames; ++frame) {
        // The order is fixed: the tick makes the next film frame due, and the frame is prepared
        // before it is drawn.
        TunerTick();
        TunerPrepare();
        TunerDraw();
        // The engine gives three bytes a pixel without alpha. They are copied here, as the next
        // round draws again.
        frames.emplace_back(TunerFrame(), TunerFrame() + 3 * rgba.size());
    }
    return frames;
}

// The page reads back what its choices resolve to by the rows' names, each
// value as the tool's option writes it: chosen, from the look, or the
// default.
TEST(FrontEnds, ThePagesEngineAnswersEachResolvedChoiceByItsName) {
    WriteTunerText("look=old\nweave=7\nscale=2.5\nseed=99");
    std::string answer = TunerResolve();
    const frontend::Look old = *frontend::FindLook("old");
    // The set line must show the weave that was chosen, 7, beside the look's other five values, so
    // it describes the result and not the look. The last line stands for a setting nobody chose.
    for (const std::string& line :
         {std::string("weave=7"), "grain=" + std::to_string(old.values[frontend::kGrain]),
          "set=" + frontend::FormatSetCommand({7, old.values[1], old.values[2], old.values[3], old.values[4],
                                                old.values[5]}),
          "tone=" + old.tone.name, "vignette=" + frontend::PlainDecimal(old.vignette), std::string("scale=2.5"),
          std::string("seed=99"), std::string("every-draw=0")}) {
        // Line breaks are put around both texts so that a line has to match whole: "weave=7" is
        // not found in "weave=70".
        EXPECT_NE(("\n" + answer + "\n").find("\n" + line + "\n"), std::string::npos) << line << " in " << answer;
    }
    WriteTunerText("look=old\nseed=0");
    // One refused choice empties the whole answer, the look's part included, and the reason is
    // asked for separately.
    EXPECT_STREQ(TunerResolve(), "");
    EXPECT_NE(std::string(TunerProblem()).find("stand still"), std::string::npos) << TunerProblem();
}

// Runs the same edits through the filter, the tool and the page's engine and compares their frames
// with those of the kept choices. A front-end that dropped, reset or reinterpreted something on
// its own would differ from the expected frames.
TEST(FrontEnds, EndWithTheSameSettingsWhateverIsRefusedBesideTheLook) {
    const FrontEndCase cases[] = {
        {"old", {{"seed", "0"}}, {}},
        {"old", {{"seed", "1630217319"}, {"seed", "4294967296"}}, {}},
        {"old", {{"seed", "77"}, {"seed", "1630217319"}}, {{"seed", "77"}}},
        {"old", {{"scale", "abc"}, {"scale", "2x"}, {"scale", "1,5"}, {"scale", "99"}}, {}},
        {"old", {{"tone", "purple"}, {"tone", "#12345"}}, {}},
        {"old", {{"set", "hello"}, {"set", "s,1,2"}}, {}},
        {"worn", {{"weave", "7"}, {"weave", "nan"}, {"grain", "nan"}}, {{"weave", "7"}}},
        {"ancient", {{"vignette", "0.2"}, {"vignette", "nan"}, {"tone", "mono"}, {"tone", "sepia "}},
         {{"vignette", "0.2"}, {"tone", "mono"}}},
        {"fresh", {{"set", "s,5,3,2,400,200,0"}, {"set", "s,5,3"}, {"scale", "2"}, {"seed", "0"}},
         {{"set", "s,5,3,2,400,200,0"}, {"scale", "2"}}},
        // Out of range and not finite, in each kind of parameter.
        {"old",
         {{"set", "s,1,2,3,4,5,2147483648"}, {"set", "s,-2147483649,0,0,0,0,0"}, {"set", "s*1*2*3*4*5*99999999999"}},
         {}},
        {"ancient", {{"vignette", "inf"}, {"grain", "-inf"}, {"scale", "inf"}, {"scale", "nan"}, {"seed", "-1"}}, {}},
        // Given stays given over a set command chosen later, and through a refusal.
        {"worn", {{"weave", "2"}, {"set", "s*5*3*2*400*200*0"}, {"weave", "nan"}, {"set", "s,5,3,2,400,200"}},
         {{"weave", "2"}, {"set", "s*5*3*2*400*200*0"}}},
        // Reset goes back to the picked look's, after refusals too.
        {"worn", {{"tone", "mono"}, {"set", "s,5,3,2,400,200,0"}, {"tone", "purple"}, {"tone", ""}, {"set", ""}}, {}},
        {"ancient", {{"tone", "sepia"}, {"vignette", "0.1"}, {"tone", ""}, {"tone", "#12345G"}}, {{"vignette", "0.1"}}},
    };
    const auto rgba = RgbaFrame(64, 48, 4);
    const auto picture = RgbOf(rgba);
    // The process number keeps test programs running side by side from sharing files.
    const std::string folder = ::testing::TempDir() + "/front-ends-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    for (const FrontEndCase& c : cases) {
        // A name may appear once among the kept choices, as the map holds one text for each.
        // LookWith also checks that Choose accepts every one of them.
        std::map<std::string, std::string> kept(c.kept.begin(), c.kept.end());
        const Frames expected = ExpectedFrames(picture, LookWith(c.look, kept));
        const std::string what = std::string(c.look) + " with " + std::to_string(c.edits.size()) + " edits, first " +
                                 c.edits.front().first + "=" + c.edits.front().second;
        EXPECT_EQ(FilterFrames(rgba, c), expected) << "filter: " << what;
        EXPECT_EQ(ToolFrames(picture, c, folder), expected) << "tool: " << what;
        EXPECT_EQ(EngineFrames(rgba, c), expected) << "page's engine: " << what;
    }
    std::filesystem::remove_all(folder);
}
#endif

// A colour as the editors' descriptions write it: #rrggbb.
std::string HexColour(const f0r_param_color& colour) {
    // Room for the sign, six digits and the closing zero.
    char hex[8];
    // Rounded and not cut off: 163 / 255 kept as a float may come back as slightly less than 163,
    // and cutting would then print a2 for a3.
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", static_cast<int>(std::lround(colour.r * 255)),
                  static_cast<int>(std::lround(colour.g * 255)), static_cast<int>(std::lround(colour.b * 255)));
    return hex;
}

// The attributes of each <parameter> of the Kdenlive effect description.
std::vector<std::map<std::string, std::string>> KdenliveParameters() {
    std::ifstream file(NITRATE_KDENLIVE_XML);
    const std::string xml{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::map<std::string, std::string>> parameters;
    // The first pattern takes a whole tag, across line breaks, and the second its attributes. They
    // rely on the description having no ">" inside an attribute and on double quotes around the
    // values.
    const std::regex tag(R"(<parameter\s([^>]*)>)"), attribute(R"re((\w+)="([^"]*)")re");
    for (auto t = std::sregex_iterator(xml.begin(), xml.end(), tag); t != std::sregex_iterator(); ++t) {
        // Kept in a variable because the inner iterator reads from this text for as long as it
        // runs.
        const std::string attributes = (*t)[1];
        auto& parameter = parameters.emplace_back();
        for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), attribute); a != std::sregex_iterator(); ++a) {
            parameter[(*a)[1]] = (*a)[2];
        }
    }
    return parameters;
}

// The description repeats by hand what the module reports, so each type, default and range is
// compared with the module. A changed default or a new parameter fails here until the description
// follows.
TEST(KdenliveDescription, NamesEveryParameterWithTheModulesRangesAndDefaults) {
    Frei0rModule module;
    f0r_plugin_info_t info{};
    module.pluginInfo(&info);
    const auto parameters = KdenliveParameters();
    ASSERT_EQ(parameters.size(), static_cast<size_t>(info.num_params)) << "every parameter, once";
    f0r_instance_t fresh = module.construct(64, 48);
    for (const auto& parameter : parameters) {
        // A missing attribute throws and ends the test; just the default may be left out, and is
        // then taken as empty.
        const std::string name = parameter.at("name"), type = parameter.at("type");
        const int index = module.Index(name);
        ASSERT_GE(index, 0) << name;
        f0r_param_info_t param{};
        module.paramInfo(&param, index);
        const std::string fallback = parameter.count("default") ? parameter.at("default") : "";
        switch (param.type) {
            case F0R_PARAM_DOUBLE: {
                // A slider whose range maps onto 0 to 1, keyframable but
                // for the film rate, which is the clip's.
                EXPECT_EQ(type, name == "film rate" ? "constant" : "animated") << name;
                // Kdenlive reads the default in the filter's units.
                const double factor = std::stod(parameter.at("factor"));
                EXPECT_DOUBLE_EQ(std::stod(fallback), module.GetNumber(fresh, name)) << name;
                // The slider's top divided by its factor is what the filter receives, so this must
                // be 1: a slider up to 10 needs the factor 10.
                EXPECT_DOUBLE_EQ(std::stod(parameter.at("max")) / factor, 1.0) << name;
                EXPECT_GE(std::stod(parameter.at("min")), 0.0) << name;
                break;
            }
            case F0R_PARAM_BOOL:
                EXPECT_EQ(type, "bool") << name;
                EXPECT_EQ(std::stod(fallback), module.GetNumber(fresh, name)) << name;
                break;
            case F0R_PARAM_COLOR: {
                EXPECT_EQ(type, "color") << name;
                EXPECT_EQ(fallback, HexColour(module.GetColour(fresh, name))) << name;
                break;
            }
            default: {
                EXPECT_EQ(fallback, module.GetString(fresh, name)) << name;
                EXPECT_NE(type, "animated") << name << ": a text is not keyframed";
                // Texts typed in freely end here, while a list goes on to have each choice tried.
                if (type != "list") break;
                // Each choice of the list is one the module takes.
                std::stringstream choices(parameter.at("paramlist") + ";");
                std::string choice;
                // The separator added at the end above matters for a list that closes with an
                // empty choice: "a;" becomes "a;;" and gives "a" and "", while "a" still gives
                // one.
                while (std::getline(choices, choice, ';')) {
                    f0r_instance_t instance = module.construct(64, 48);
                    module.Set(instance, name, "sepia");  // something else first, where it is a tone
                    module.Set(instance, name, choice.c_str());
                    EXPECT_EQ(module.GetString(instance, name), choice) << name;
                    module.destruct(instance);
                }
            }
        }
    }
    module.destruct(fresh);
}

// The parts of the description that come from the looks and the seed's row, compared as whole
// texts, so the order counts too.
TEST(KdenliveDescription, TakesItsListsAndTheSeedsRangeFromTheSettings) {
    std::map<std::string, std::map<std::string, std::string>> byName;
    // Looked up by name with brackets below, so a missing parameter or attribute gives an empty
    // text, which then fails its comparison or conversion.
    for (const auto& parameter : KdenliveParameters()) byName[parameter.at("name")] = parameter;
    std::string looks, commands;
    for (const frontend::Look& look : frontend::Looks()) {
        // A separator goes before every entry but the first.
        looks += (looks.empty() ? "" : ";") + std::string(look.name);
        commands += (commands.empty() ? "" : ";") + frontend::FormatSetCommand(look.values);
    }
    EXPECT_EQ(byName["look"]["paramlist"], looks);
    const frontend::Setting& seed = *frontend::FindSetting("seed");
    EXPECT_EQ(std::stod(byName["seed"]["min"]), seed.least);
    EXPECT_EQ(std::stod(byName["seed"]["max"]), INT32_MAX) << "as many seeds as Kdenlive's slider holds";
    // The slider ends at 2147483647, which must still be a seed the settings accept.
    EXPECT_LE(INT32_MAX, seed.most);
    EXPECT_EQ(byName["seed"]["default"], seed.defaultText);
    // The set command's suggestions are the looks' own, in their order.
    std::ifstream file(NITRATE_KDENLIVE_XML);
    const std::string xml{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_NE(xml.find("<keywords>" + commands + "</keywords>"), std::string::npos) << commands;
    // The seed's tooltip gives the slider's range.
    EXPECT_NE(xml.find("<comment>seed of the random source, 1 to 2147483647</comment>"), std::string::npos);
}

// Both editors' tooltips say what the setting table says of each parameter.
TEST(EditorDescriptions, ShowTheSettingTablesHelpForEveryParameter) {
    // One help text is shown in three places, the module and two editors' panels, and each must
    // carry the table's wording.
    Frei0rModule module;
    std::ifstream file(NITRATE_KDENLIVE_XML);
    const std::string xml{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::ifstream uiFile(std::string(NITRATE_SHOTCUT_DIR) + "/ui.qml");
    const std::string ui{std::istreambuf_iterator<char>(uiFile), std::istreambuf_iterator<char>()};
    f0r_plugin_info_t info{};
    module.pluginInfo(&info);
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t param{};
        module.paramInfo(&param, i);
        const std::string name = param.name;
        // The module writes "film rate" where the table has "film-rate".
        const frontend::Setting* setting = frontend::FindSetting(std::regex_replace(name, std::regex(" "), "-"));
        ASSERT_NE(setting, nullptr) << name;
        std::smatch comment;
        // Finds the tag with this name and takes the comment that follows its name element
        // directly. The parameter's name goes into the pattern as it is, which works because the
        // names hold just letters and spaces.
        ASSERT_TRUE(std::regex_search(xml, comment,
                                      std::regex("name=\"" + name + "\"[^>]*>\\s*<name>[^<]*</name>\\s*<comment>([^<]*)<")))
            << name;
        const std::string& help = frontend::UsefulHelp(*setting);
        // Kdenlive's seed says its slider's range (see KdenliveDescription).
        if (setting->kind != frontend::SettingKind::Seed) {
            EXPECT_EQ(comment[1].str().rfind(help, 0), 0u) << name << ": " << comment[1];
        }
        EXPECT_NE(ui.find("text: \"" + help), std::string::npos) << name;
        // The panels and the filter reach only the useful range: nothing is
        // said of the values past it.
        if (setting->help != help) {
            // The full help begins with the useful part, so what comes after that length is the
            // text about values the panels cannot reach.
            const std::string beyond = setting->help.substr(help.size());
            EXPECT_EQ(xml.find(beyond), std::string::npos) << name;
            EXPECT_EQ(ui.find(beyond), std::string::npos) << name;
            EXPECT_EQ(std::string(param.explanation).find(beyond), std::string::npos) << name;
        }
        // A number at its default follows the look only where the look gives it.
        if (param.type == F0R_PARAM_DOUBLE) {
            // Compares two answers, so it fails both ways: when the tooltip mentions the look for
            // a value the look does not set, and when it is silent about one it does.
            EXPECT_EQ(comment[1].str().find("the look's") != std::string::npos, setting->fromLook) << name;
        }
    }
}

std::string ShotcutFile(const char* name) {
    // An unreadable file gives empty text, on which the patterns of the tests find nothing.
    std::ifstream file(std::string(NITRATE_SHOTCUT_DIR) + "/" + name);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The "a", "b" items of a QML list.
std::vector<std::string> QuotedItems(const std::string& list) {
    std::vector<std::string> items;
    // Takes whatever stands between two double quotes; escaped quotes are not handled, so the
    // lists must have none.
    const std::regex item(R"re("([^"]*)")re");
    for (auto i = std::sregex_iterator(list.begin(), list.end(), item); i != std::sregex_iterator(); ++i) {
        items.push_back((*i)[1]);
    }
    return items;
}

int ParameterCount(Frei0rModule& module) {
    f0r_plugin_info_t info{};
    module.pluginInfo(&info);
    return info.num_params;
}

// Gives the first group of the first match, so a pattern needs one pair of brackets around the
// part wanted. No match gives an empty text, which fails the comparisons made with it.
std::string Match(const std::string& text, const std::string& pattern) {
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string();
}

// The names are collected from the module in the order of their numbers, and both lists in the
// panel's files must have the same names in that order.
TEST(ShotcutDescription, NamesTheServiceAndKeyframesEveryNumber) {
    Frei0rModule module;
    const std::string meta = ShotcutFile("meta.qml");
    EXPECT_EQ(Match(meta, R"re(mlt_service: "([^"]*)")re"), "frei0r.nitrate");
    EXPECT_EQ(Match(meta, R"re(qml: "([^"]*)")re"), "ui.qml");
    // Every number takes keyframes but the film rate, which is the clip's.
    std::vector<std::string> numbers;
    for (int i = 0; i < ParameterCount(module); ++i) {
        f0r_param_info_t param{};
        module.paramInfo(&param, i);
        // Texts, colours and switches are left out, as they have no values between two keys.
        if (param.type == F0R_PARAM_DOUBLE && std::string(param.name) != "film rate") numbers.push_back(param.name);
    }
    const std::string ui = ShotcutFile("ui.qml");
    EXPECT_EQ(QuotedItems(Match(meta, R"(simpleProperties: (\[[^\]]*\]))")), numbers);
    EXPECT_EQ(QuotedItems(Match(ui, R"(keyframableParameters: (\[[^\]]*\]))")), numbers);
    EXPECT_NE(ui.find("id: p_film_rate\n"), std::string::npos) << "the film rate's slider";
    // A parameter with keyframes would have a button with this id.
    EXPECT_EQ(ui.find("p_film_rateKeys"), std::string::npos) << "a keyframe button for the film rate";
    EXPECT_EQ(meta.find("\"film rate\""), std::string::npos) << "the film rate among the keyframed";
}

// Reads the panel's source as text and compares what it sets on a new filter, and the range of
// every slider, with what the module reports for itself.
TEST(ShotcutDescription, SetsEveryParameterToTheModulesDefaultsInItsOwnRanges) {
    Frei0rModule module;
    const std::string ui = ShotcutFile("ui.qml");
    // What a new filter is given: filter.set(NAME, VALUE) in the order of the parameters.
    const std::string fresh = Match(ui, R"(if \(filter\.isNew\) \{([^}]*)\})");
    std::map<std::string, std::string> given;
    // A value is either a text in quotes or a number. The quotes stay in the captured value, so
    // "1" as a text and 1 as a number remain different in the comparisons below.
    const std::regex set(R"re(filter\.set\("([^"]*)", ("[^"]*"|[-0-9.e]+)\);)re");
    for (auto s = std::sregex_iterator(fresh.begin(), fresh.end(), set); s != std::sregex_iterator(); ++s) {
        given[(*s)[1]] = (*s)[2];
    }
    // A name set twice would fill one entry, so the count is of different names, and the check
    // inside the loop makes sure they are the module's.
    ASSERT_EQ(given.size(), static_cast<size_t>(ParameterCount(module))) << "every parameter, once";
    EXPECT_EQ(QuotedItems(Match(ui, R"(parameters: (\[[^\]]*\]))")).size(), given.size()) << "the preset's";
    f0r_instance_t instance = module.construct(64, 48);
    for (int i = 0; i < ParameterCount(module); ++i) {
        f0r_param_info_t param{};
        module.paramInfo(&param, i);
        const std::string name = param.name;
        ASSERT_EQ(given.count(name), 1u) << name;
        const std::string value = given.at(name);
        // Ids follow from the names, with an underscore for anything but small letters and digits:
        // "film rate" is p_film_rate.
        const std::string id = "p_" + std::regex_replace(name, std::regex("[^a-z0-9]"), "_");
        switch (param.type) {
            case F0R_PARAM_DOUBLE: {
                EXPECT_DOUBLE_EQ(std::stod(value), module.GetNumber(instance, name)) << name;
                // The slider's top sends 1, its bottom no less than 0.
                const std::string slider = Match(ui, "(id: " + id + "\n[^}]*)");
                // The slider's block is searched up to its first closing brace, so the range must
                // stand before any nested one. A number that is not found gives an empty text, and
                // the conversion throws.
                const double top = std::stod(Match(slider, R"(maximumValue: ([-0-9.e]+))"));
                const double bottom = std::stod(Match(slider, R"(minimumValue: ([-0-9.e]+))"));
                const double factor = std::stod(Match(slider, id + R"(\.value / ([-0-9.e]+))"));
                // What the panel sends is the slider's value divided by the factor, so its top
                // must come to 1, the most the module takes.
                EXPECT_DOUBLE_EQ(top / factor, 1.0) << name;
                EXPECT_GE(bottom / factor, 0.0) << name;
                break;
            }
            case F0R_PARAM_BOOL:
                EXPECT_EQ(std::stod(value), module.GetNumber(instance, name)) << name;
                break;
            case F0R_PARAM_COLOR: {
                EXPECT_EQ(value, "\"" + HexColour(module.GetColour(instance, name)) + "\"") << name;
                break;
            }
            default:
                EXPECT_EQ(value, "\"" + module.GetString(instance, name) + "\"") << name;
        }
    }
    module.destruct(instance);
    // Each look of the list is one the module takes.
    const auto looks = QuotedItems(Match(ui, R"(model: (\[[^\]]*\]))"));
    // The number is compared with the table and every name is then tried, as a refused name would
    // leave "classic" in place and read back differently.
    EXPECT_EQ(looks.size(), frontend::Looks().size());
    for (const std::string& look : looks) {
        f0r_instance_t picked = module.construct(64, 48);
        module.Set(picked, "look", look.c_str());
        EXPECT_EQ(module.GetString(picked, "look"), look);
        module.destruct(picked);
    }
}

// The panel keeps its own table of what each look sets, since its sliders must move when one is
// picked. That table has to agree with the values the module reports after the same pick.
TEST(ShotcutDescription, PutsALookPickedOnTheSlidersAndOffersTheTimeUnitsChoices) {
    Frei0rModule module;
    const std::string ui = ShotcutFile("ui.qml");
    // The look is passed to the filter first and the sliders follow; the exact text is searched
    // for, including the indent between the two calls.
    EXPECT_NE(ui.find("filter.set(\"look\", model[index]);\n                showLook(model[index]);"), std::string::npos);
    // Each look's values as the module holds them under that look.
    size_t looks = 0;
    // One pattern takes a look with everything in its braces, the other the pairs of name and
    // number inside them.
    const std::regex row(R"re("([a-z]+)": \{([^}]*)\})re"), value(R"re("([a-z ]+)": ([-0-9.e]+))re");
    const std::string table = Match(ui, R"(property var lookValues: \(\{([^)]*)\}\))");
    for (auto r = std::sregex_iterator(table.begin(), table.end(), row); r != std::sregex_iterator(); ++r, ++looks) {
        f0r_instance_t instance = module.construct(64, 48);
        // A new instance for each look, so no value from the look before is left given.
        module.Set(instance, "look", (*r)[1].str().c_str());
        const std::string values = (*r)[2];
        size_t count = 0;
        for (auto v = std::sregex_iterator(values.begin(), values.end(), value); v != std::sregex_iterator(); ++v, ++count) {
            EXPECT_DOUBLE_EQ(std::stod((*v)[2]), module.GetNumber(instance, (*v)[1])) << (*r)[1] << ", " << (*v)[1];
        }
        // Counted because a value missing from the table would otherwise go unnoticed: the loop
        // checks just those that are there.
        EXPECT_EQ(count, 6u) << "the five values and the vignette";
        module.destruct(instance);
    }
    // Likewise for the looks themselves: an empty table would pass the loop without a comparison.
    EXPECT_EQ(looks, frontend::Looks().size());
    const std::string units = Match(ui, "(id: p_time_unit\n[^}]*)");
    EXPECT_EQ(QuotedItems(Match(units, R"(model: (\[[^\]]*\]))")), (std::vector<std::string>{"seconds", "milliseconds"}));
}

}  // namespace
}  // namespace nitrate
