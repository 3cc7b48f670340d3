// The tuner page's engine: the effect with our own host, as the tool runs
// it, driven from the page's script through plain C functions. The page
// writes pictures and texts into buffers the engine hands out, and reads
// the frames back from its memory.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "effect/weave_row.h"
#include "frontend/builtin_picture.h"
#include "frontend/effect_host.h"
#include "frontend/checks.h"
#include "frontend/looks.h"
#include "frontend/picture.h"
#include "frontend/settings.h"

#define TUNER_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

using namespace nitrate;
using namespace nitrate::frontend;

// The page's one tuner, as the plug-in's one state: a module instance per page.
struct Tuner {
    RgbImage source;             // the screen as the game builds it
    std::vector<uint8_t> input;  // RGBA of a picture or a sheet, written by the page
    std::string text;            // a text written by the page
    std::optional<SpeckSheet> sheet;
    std::unique_ptr<EffectHost> host;
    std::vector<uint8_t> frame;  // RGB of the frame in the works
    std::vector<uint8_t> shown;  // the frame as RGBA for the canvas
    std::string problem;         // why the last settings were refused
};

Tuner& TheTuner() {
    static Tuner tuner;
    return tuner;
}

// The choices in the text the page wrote, one "name=value" a line, as
// frontend::Choose reads them; the first refusal is kept as the problem.
std::optional<Choices> ReadChoices() {
    Tuner& tuner = TheTuner();
    Choices choices;
    size_t at = 0;
    while (at < tuner.text.size()) {
        size_t end = tuner.text.find('\n', at);
        if (end == std::string::npos) end = tuner.text.size();
        const std::string_view line = std::string_view(tuner.text).substr(at, end - at);
        at = end + 1;
        const size_t equals = line.find('=');
        const auto problem = equals == std::string_view::npos
                                 ? std::optional<std::string>("\"" + std::string(line) + "\" is not name=value")
                                 : Choose(choices, line.substr(0, equals), line.substr(equals + 1));
        if (problem) {
            tuner.problem = *problem;
            return std::nullopt;
        }
    }
    tuner.problem.clear();
    return choices;
}

}  // namespace

TUNER_EXPORT(tuner_input) uint8_t* TunerInput(uint32_t bytes) {
    TheTuner().input.resize(bytes);
    return TheTuner().input.data();
}

TUNER_EXPORT(tuner_text) char* TunerText(uint32_t bytes) {
    TheTuner().text.assign(bytes, '\0');
    return TheTuner().text.data();
}

// Why the effect cannot take a picture of this size, or an empty text.
TUNER_EXPORT(tuner_size_problem) const char* TunerSizeProblem(int32_t width, int32_t height) {
    TheTuner().problem = PictureSizeProblem(width, height).value_or("");
    return TheTuner().problem.c_str();
}

// The picture the page wrote as RGBA, already on black, becomes the screen.
TUNER_EXPORT(tuner_set_picture) int32_t TunerSetPicture(int32_t width, int32_t height) {
    Tuner& tuner = TheTuner();
    if (PictureSizeProblem(width, height) || tuner.input.size() != 4 * size_t(width) * size_t(height)) return 0;
    tuner.source.width = width;
    tuner.source.height = height;
    tuner.source.rgb.resize(3 * size_t(width) * size_t(height));
    RgbaToRgb(tuner.input.data(), tuner.source.rgb.data(), size_t(width) * size_t(height));
    tuner.host.reset();
    return 1;
}

TUNER_EXPORT(tuner_builtin_picture) void TunerBuiltinPicture() {
    TheTuner().source = BuiltInPicture();
    TheTuner().host.reset();
}

TUNER_EXPORT(tuner_picture_width) int32_t TunerPictureWidth() { return TheTuner().source.width; }
TUNER_EXPORT(tuner_picture_height) int32_t TunerPictureHeight() { return TheTuner().source.height; }

// The sheet the page wrote as RGBA, of `cells` cells side by side; 0 cells
// for the built-in one. Takes effect at the next start.
TUNER_EXPORT(tuner_set_sheet) int32_t TunerSetSheet(int32_t width, int32_t height, int32_t cells) {
    Tuner& tuner = TheTuner();
    if (cells == 0) {
        tuner.sheet.reset();
        return 1;
    }
    if (width <= 0 || height <= 0 || tuner.input.size() != 4 * size_t(width) * size_t(height)) return 0;
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.rgba = tuner.input;
    auto sheet = SheetFromImage(std::move(image), cells);
    tuner.problem = sheet.problem();
    if (!sheet) return 0;
    tuner.sheet = *sheet;
    return 1;
}

// Starts the effect afresh on the screen with the choices the page wrote,
// as the game does at start-up. 0 when they are refused: see tuner_problem.
TUNER_EXPORT(tuner_start) int32_t TunerStart() {
    Tuner& tuner = TheTuner();
    const auto choices = ReadChoices();
    if (!choices || tuner.source.rgb.empty()) return 0;
    tuner.host = std::make_unique<EffectHost>(tuner.source.width, tuner.source.height, Resolve(*choices), tuner.sheet);
    tuner.frame = tuner.source.rgb;
    tuner.shown.assign(4 * size_t(tuner.source.width) * size_t(tuner.source.height), 0xFF);
    return 1;
}

// New settings as a set command from the game's script: scratches and the
// random state go on (a new seed or start-up flag starts afresh).
TUNER_EXPORT(tuner_change) int32_t TunerChange() {
    Tuner& tuner = TheTuner();
    if (!tuner.host) return TunerStart();
    const auto choices = ReadChoices();
    if (!choices) return 0;
    tuner.host->Change(Resolve(*choices));
    return 1;
}

// What the choices the page wrote stand for, for its controls: the set
// command, the tone and the vignette on three lines; empty when refused.
TUNER_EXPORT(tuner_resolve) const char* TunerResolve() {
    static std::string resolved;
    const auto choices = ReadChoices();
    resolved.clear();
    if (choices) {
        const EffectSettings settings = Resolve(*choices);
        resolved = settings.setCommand + "\n" + settings.tone.name + "\n" + std::to_string(settings.vignette);
    }
    return resolved.c_str();
}

// The set command's values as the page presents them, one a line:
// name|meaning|largest useful value.
TUNER_EXPORT(tuner_values) const char* TunerValues() {
    static std::string listing;
    listing.clear();
    for (int i = 0; i < kSetValueCount; ++i) {
        const SetValueInfo& info = InfoOf(static_cast<SetValue>(i));
        listing += std::string(info.name) + "|" + info.meaning + "|" + std::to_string(info.usefulMax) + "\n";
    }
    return listing.c_str();
}

TUNER_EXPORT(tuner_problem) const char* TunerProblem() { return TheTuner().problem.c_str(); }

TUNER_EXPORT(tuner_tick) void TunerTick() {
    if (TheTuner().host) TheTuner().host->Tick();
}

// A freshly built screen, as the host hands over for every Draw.
TUNER_EXPORT(tuner_prepare) void TunerPrepare() {
    Tuner& tuner = TheTuner();
    std::memcpy(tuner.frame.data(), tuner.source.rgb.data(), tuner.frame.size());
}

// One Draw: the effect alone, which the page times.
TUNER_EXPORT(tuner_draw) void TunerDraw() {
    if (TheTuner().host) TheTuner().host->Draw(TheTuner().frame.data());
}

TUNER_EXPORT(tuner_frame) uint8_t* TunerFrame() { return TheTuner().frame.data(); }

// The frame as RGBA for the canvas; its alpha stays opaque.
TUNER_EXPORT(tuner_show) uint8_t* TunerShow() {
    Tuner& tuner = TheTuner();
    RgbToRgba(tuner.frame.data(), tuner.shown.data(), tuner.shown.data(), tuner.frame.size() / 3);
    return tuner.shown.data();
}

TUNER_EXPORT(tuner_scale) double TunerScale() { return TheTuner().host ? TheTuner().host->scale() : 1.0; }

// The named looks, one a line: name|set command|tone|vignette.
TUNER_EXPORT(tuner_looks) const char* TunerLooks() {
    static std::string listing;
    listing.clear();
    for (const Look& look : Looks()) {
        listing += std::string(look.name) + "|" + look.setCommand + "|" + look.tone + "|" +
                   std::to_string(static_cast<int>(look.vignette * 100 + 0.5) / 100.0) + "\n";
    }
    return listing.c_str();
}

TUNER_EXPORT(tuner_level) const char* TunerLevel() { return SimdLevelName(DetectSimdLevel()); }
