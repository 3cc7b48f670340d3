// The tuner page's engine: the effect with our own host, as the tool runs
// it, driven from the page's script through plain C functions. The page
// writes pictures and texts into buffers the engine hands out, and reads
// frames and answers back from its memory. Every check of what the user
// types, and every message, is the shared layer's.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "effect/weave_row.h"
#include "frontend/host/effect_host.h"
#include "frontend/host/script_buffers.h"
#include "frontend/host/script_json.h"
#include "frontend/painting/builtin_picture.h"
#include "frontend/painting/picture.h"
#include "frontend/painting/plan_words.h"
#include "frontend/settings/checks.h"
#include "frontend/settings/looks.h"
#include "frontend/settings/memory_check.h"
#include "frontend/settings/setting_kinds.h"
#include "frontend/settings/setting_table.h"
#include "frontend/settings/settings.h"
#include "frontend/settings/tone.h"
#include "frontend/time/draw_schedule.h"

#include "tuner/tuner_api.h"

#define TUNER_EXPORT(name) NITRATE_SCRIPT_EXPORT(name)

namespace {

using namespace nitrate;
using namespace nitrate::frontend;

// What the engine's memory may grow to (the linker's maximum), less room
// for the engine's own tables and a speck sheet.
constexpr uint64_t kPictureMemory = uint64_t{NITRATE_TUNER_MEMORY} - (uint64_t{96} << 20);
// A picture's bytes a pixel in the engine: the page's RGBA, the screen, the
// frame in the works and the frame as RGBA for the canvas.
constexpr uint64_t kPageBytesPerPixel = 4 + 3 + 3 + 4;

// The page's one tuner, as the plug-in's one state: a module instance per
// page. Its input is a picture's or a sheet's RGBA.
struct Tuner : ScriptBuffers {
    RgbImage source;  // the screen as the game builds it
    std::optional<SpeckSheet> sheet;
    std::unique_ptr<EffectHost> host;
    std::vector<uint8_t> frame;  // RGB of the frame in the works
    std::vector<uint8_t> shown;  // a frame as RGBA for the canvas
};

Tuner& TheTuner() {
    static Tuner tuner;
    return tuner;
}

const char* Answer(std::string text) { return TheTuner().Answer(std::move(text)); }

// The "name=value" lines of the text the page wrote.
std::vector<std::pair<std::string_view, std::string_view>> Lines() {
    const std::string& text = TheTuner().text;
    std::vector<std::pair<std::string_view, std::string_view>> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(at, end - at);
        const size_t equals = line.find('=');
        lines.emplace_back(line.substr(0, equals), equals == std::string_view::npos ? "" : line.substr(equals + 1));
        at = end + 1;
    }
    return lines;
}

// The names of the lines the page writes beside its settings' rows: its
// picture's file, and the draws since the start for the preview's command
// line; and the start-up text a paste is checked as.
constexpr std::string_view kPictureLine = "picture", kMadeLine = "made", kDrawsLine = "draws",
                           kResentLine = "resent", kStartupLine = "startup";

// The choices in the text the page wrote, as frontend::Choose reads them;
// the first refusal is the answer. Lines whose names are in `others` are
// left to the caller.
std::optional<Choices> ReadChoices(std::initializer_list<std::string_view> others = {}) {
    Choices choices;
    for (const auto& [name, value] : Lines()) {
        if (std::find(others.begin(), others.end(), name) != others.end()) continue;
        if (const auto problem = Choose(choices, name, value)) {
            Answer(*problem);
            return std::nullopt;
        }
    }
    Answer("");
    return choices;
}

void Release(std::vector<uint8_t>& bytes) { std::vector<uint8_t>().swap(bytes); }

// In 64 bits: the engine's own size_t has 32, which a sheet's claimed size
// could wrap.
uint64_t RgbaBytes(int32_t width, int32_t height) {
    return width < 0 || height < 0 ? UINT64_MAX : 4 * uint64_t(width) * uint64_t(height);
}

}  // namespace

TUNER_EXPORT(tuner_input) uint8_t* TunerInput(uint32_t bytes) { return TheTuner().Input(bytes); }
TUNER_EXPORT(tuner_text) char* TunerText(uint32_t bytes) { return TheTuner().Text(bytes); }

// Why the one "name=value" line the page wrote cannot be used, or an empty
// text: any row of the setting table, read by its kind, or "startup".
TUNER_EXPORT(tuner_check) const char* TunerCheck() {
    const auto lines = Lines();
    if (lines.size() != 1) return Answer("one name=value line was expected");
    const auto [name, value] = lines.front();
    if (name == kStartupLine) return Answer(ParseStartupText(value).problem());
    const Setting* setting = FindSetting(name);
    if (setting == nullptr) return Answer("no setting named \"" + std::string(name) + "\"");
    return Answer(ReadSetting(*setting, value).problem());
}

// Why the page cannot take a picture of this size, or an empty text: the
// effect's limits, then the memory the engine can have.
TUNER_EXPORT(tuner_picture_problem) const char* TunerPictureProblem(int32_t width, int32_t height) {
    if (auto problem = PictureSizeProblem(width, height)) return Answer(*problem);
    const MemoryBudget page{kPictureMemory, "this page can hold"};
    return Answer(MemoryProblem(SizedThing("picture", width, height), PictureBytes(width, height, kPageBytesPerPixel), page)
                      .value_or(""));
}

// The picture the page wrote as RGBA, already on black, becomes the screen.
TUNER_EXPORT(tuner_set_picture) int32_t TunerSetPicture(int32_t width, int32_t height) {
    Tuner& tuner = TheTuner();
    if (TunerPictureProblem(width, height)[0] != '\0' || tuner.input.size() != RgbaBytes(width, height)) {
        return 0;
    }
    // The last picture's buffers go first, so that both never need room at once.
    tuner.host.reset();
    Release(tuner.frame);
    Release(tuner.shown);
    Release(tuner.source.rgb);
    tuner.source.width = width;
    tuner.source.height = height;
    tuner.source.rgb.resize(3 * size_t(width) * size_t(height));
    RgbaToRgb(tuner.input.data(), tuner.source.rgb.data(), size_t(width) * size_t(height));
    Release(tuner.input);
    return 1;
}

TUNER_EXPORT(tuner_builtin_picture) void TunerBuiltinPicture() {
    Tuner& tuner = TheTuner();
    tuner.host.reset();
    Release(tuner.frame);
    Release(tuner.shown);
    tuner.source = BuiltInPicture();
}

TUNER_EXPORT(tuner_picture_width) int32_t TunerPictureWidth() { return TheTuner().source.width; }
TUNER_EXPORT(tuner_picture_height) int32_t TunerPictureHeight() { return TheTuner().source.height; }

// The sheet the page wrote as RGBA, of `cells` cells side by side; 0 cells
// for the built-in one. Takes effect at the next start; 0 with the reason
// as the answer when refused.
TUNER_EXPORT(tuner_set_sheet) int32_t TunerSetSheet(int32_t width, int32_t height, int32_t cells) {
    Tuner& tuner = TheTuner();
    Answer("");
    if (cells == 0) {
        tuner.sheet.reset();
        return 1;
    }
    if (width <= 0 || height <= 0 || tuner.input.size() != RgbaBytes(width, height)) return 0;
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.rgba = tuner.input;
    auto sheet = SheetFromImage(std::move(image), cells);
    if (!sheet) {
        Answer(sheet.problem());
        return 0;
    }
    tuner.sheet = *sheet;
    return 1;
}

// The sheet the effect draws specks from now, as RGBA, for the page's preview.
TUNER_EXPORT(tuner_sheet_rgba) const uint8_t* TunerSheetRgba() {
    const Tuner& tuner = TheTuner();
    return tuner.host ? tuner.host->sheet().image.rgba.data() : nullptr;
}
TUNER_EXPORT(tuner_sheet_width) int32_t TunerSheetWidth() {
    return TheTuner().host ? TheTuner().host->sheet().image.width : 0;
}
TUNER_EXPORT(tuner_sheet_height) int32_t TunerSheetHeight() {
    return TheTuner().host ? TheTuner().host->sheet().image.height : 0;
}
TUNER_EXPORT(tuner_sheet_cells) int32_t TunerSheetCells() {
    return TheTuner().host ? TheTuner().host->sheet().cells : 0;
}

// Starts the effect afresh on the screen with the choices the page wrote,
// as the game does at start-up. 0 when they are refused: see the answer.
TUNER_EXPORT(tuner_start) int32_t TunerStart() {
    Tuner& tuner = TheTuner();
    const auto choices = ReadChoices();
    if (!choices || tuner.source.rgb.empty()) return 0;
    tuner.host.reset();
    tuner.host = std::make_unique<EffectHost>(tuner.source.width, tuner.source.height, Resolve(*choices), tuner.sheet);
    tuner.frame = tuner.source.rgb;
    tuner.shown.assign(4 * size_t(tuner.source.width) * size_t(tuner.source.height), 0xFF);
    return 1;
}

// New choices as a set command from the game's script: scratches and the
// random state go on (a new seed or start-up flag starts afresh).
TUNER_EXPORT(tuner_change) int32_t TunerChange() {
    Tuner& tuner = TheTuner();
    if (!tuner.host) return TunerStart();
    const auto choices = ReadChoices();
    if (!choices) return 0;
    tuner.host->Change(Resolve(*choices));
    return 1;
}

// Whether the choices the page wrote start the effect afresh, as the
// game's start-up does (StartsAfresh), rather than act as a set command
// from the game's script: 1 where they do or nothing runs yet, 0 where they
// do not or are refused.
TUNER_EXPORT(tuner_starts_afresh) int32_t TunerStartsAfresh() {
    const Tuner& tuner = TheTuner();
    const auto choices = ReadChoices();
    if (!choices) return 0;
    return !tuner.host || tuner.host->StartsAfresh(Resolve(*choices)) ? 1 : 0;
}

// What the choices the page wrote stand for, for its controls: lines of
// values= (the six, by commas) and of each of the effect's choices by its
// name (set=, tone=, vignette=, ...) as its option is written; empty when
// refused, with the reason as the answer of tuner_problem.
TUNER_EXPORT(tuner_resolve) const char* TunerResolve() {
    const auto choices = ReadChoices();
    if (!choices) return "";
    static std::string resolved;
    const EffectSettings settings = Resolve(*choices);
    std::string values;
    for (int32_t value : settings.values) values += (values.empty() ? "" : ",") + std::to_string(value);
    resolved = "values=" + values;
    for (const Setting& setting : SettingTable()) {
        if (!std::holds_alternative<std::monostate>(setting.field)) {
            resolved += "\n" + setting.name + "=" + WriteSetting(setting, GetSetting(setting.field, settings));
        }
    }
    return resolved.c_str();
}

// The "nitrate preview" command line for the choices the page wrote, with
// lines picture=, and speck-sheet= and cells= under their rows' names, for
// the files the user gave, and for the draws since the start: made= (1 for
// each new frame, 0 for each repeated one), draws=, the rates under their
// rows' names, and resent=1 where the settings changed after the first draw. The answer says which of its frames is the last
// draw's, or why none is.
TUNER_EXPORT(tuner_preview_command) const char* TunerPreviewCommand() {
    const auto choices =
        ReadChoices({kPictureLine, kSpeckSheetOption, kCellsOption, kMadeLine, kDrawsLine, "tick-rate", "draw-rate", kResentLine});
    if (!choices) return "";
    static std::string line;
    std::string_view picture, sheet, made;
    int32_t cells = 0;
    uint64_t draws = 0;
    DrawSchedule rates = DefaultRates();
    bool resent = false;
    for (const auto& [name, value] : Lines()) {
        if (name == kPictureLine) picture = value;
        if (name == kSpeckSheetOption) sheet = value;
        if (name == kCellsOption) cells = ParseCells(value).value_or(0);
        if (name == kMadeLine) made = value;
        if (name == kDrawsLine) std::from_chars(value.data(), value.data() + value.size(), draws);
        if (name == "tick-rate") rates.tickRate = ParseRate(name, value).value_or(rates.tickRate);
        if (name == "draw-rate") rates.drawRate = ParseRate(name, value).value_or(rates.drawRate);
        if (name == kResentLine) resent = value == "1";
    }
    const PreviewRun run = PreviewRunFor(made, draws, rates, resent);
    line = PreviewCommand(*choices, picture, sheet, cells) + run.options;
    Answer(run.note);
    return line.c_str();
}

// The ticks a game's host at these rates makes before draw `draw` (from 0).
TUNER_EXPORT(tuner_ticks_before_draw) uint32_t TunerTicksBeforeDraw(uint32_t tickRate, uint32_t drawRate, double draw) {
    // Rates the rows take, and a draw well within 64 bits of their products.
    if (!ParseRate("tick-rate", std::to_string(tickRate)) || !ParseRate("draw-rate", std::to_string(drawRate)) ||
        !(draw >= 0) || draw > 9.0e15) {
        return 0;
    }
    return static_cast<uint32_t>(TicksBeforeDraw({tickRate, drawRate}, static_cast<uint64_t>(draw)));
}

TUNER_EXPORT(tuner_problem) const char* TunerProblem() { return TheTuner().answer.c_str(); }

TUNER_EXPORT(tuner_tick) void TunerTick() {
    if (TheTuner().host) TheTuner().host->Tick();
}

// A freshly built screen, as the host hands over for every Draw.
TUNER_EXPORT(tuner_prepare) void TunerPrepare() {
    Tuner& tuner = TheTuner();
    if (tuner.frame.size() == tuner.source.rgb.size()) tuner.frame = tuner.source.rgb;
}

// One Draw: the effect with the toning and vignette, and the frame as RGBA
// for the canvas (its alpha opaque): what the page times.
TUNER_EXPORT(tuner_draw) void TunerDraw() {
    Tuner& tuner = TheTuner();
    if (tuner.host) tuner.host->DrawInBands(tuner.frame.data(), tuner.shown.data());
}

TUNER_EXPORT(tuner_frame) uint8_t* TunerFrame() { return TheTuner().frame.data(); }

// The frame last drawn as RGBA for the canvas, or the screen without the
// effect; their alpha stays opaque.
TUNER_EXPORT(tuner_shown) uint8_t* TunerShown() { return TheTuner().shown.data(); }
TUNER_EXPORT(tuner_show_frame) uint8_t* TunerShowFrame() {
    Tuner& tuner = TheTuner();
    RgbToRgba(tuner.frame.data(), tuner.shown.data(), tuner.shown.data(), tuner.frame.size() / 3);
    return tuner.shown.data();
}
TUNER_EXPORT(tuner_show_source) uint8_t* TunerShowSource() {
    Tuner& tuner = TheTuner();
    // Also before a start, when the frame buffers are not there yet.
    if (tuner.shown.size() != tuner.source.rgb.size() / 3 * 4) tuner.shown.assign(tuner.source.rgb.size() / 3 * 4, 0xFF);
    RgbToRgba(tuner.source.rgb.data(), tuner.shown.data(), tuner.shown.data(), tuner.source.rgb.size() / 3);
    return tuner.shown.data();
}

TUNER_EXPORT(tuner_scale) double TunerScale() { return TheTuner().host ? TheTuner().host->scale() : 1.0; }

namespace {

// "Tone colour" for tone-colour.
std::string PageLabel(const Setting& setting) {
    std::string label = *setting.pageLabel ? setting.pageLabel : ParameterName(setting);
    if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
    return label;
}

// One row of the setting table as the page makes its control: its kind,
// whether the engine takes it among the effect's choices, where the page
// starts (its own start where it has one, with why it differs from the
// tool's), its limits and useful range, label, group, suggested values and
// help.
std::string PageRow(const Setting& setting) {
    std::vector<std::string> suggested;
    for (std::string_view rest = setting.suggested; !rest.empty();) {
        const size_t tab = rest.find('\t');
        suggested.push_back(JsonString(rest.substr(0, tab)));
        rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
    }
    return JsonObject({
        JsonMember("name", JsonString(setting.name)),
        JsonMember("kind", JsonString(SettingKindName(setting.kind))),
        JsonMember("choice", IsEffectChoice(setting) ? "true" : "false"),
        JsonMember("start", JsonString(*setting.pageDefault ? setting.pageDefault : setting.defaultText)),
        JsonMember("least", PlainDecimal(setting.least)),
        JsonMember("most", PlainDecimal(setting.most)),
        JsonMember("usefulLeast", PlainDecimal(setting.usefulLeast)),
        JsonMember("usefulMost", PlainDecimal(setting.usefulMost)),
        JsonMember("label", JsonString(PageLabel(setting))),
        JsonMember("group", JsonString(setting.pageGroup)),
        JsonMember("suggested", JsonList(suggested)),
        JsonMember("why", JsonString(setting.pageDefaultWhy)),
        JsonMember("help", JsonString(setting.help)),
    });
}

}  // namespace

// What the page builds itself from, as one JSON object: the rows of the
// setting table it hosts, in the table's order ("settings"); the named
// looks ("looks": name and description); the tones by name and the tone of
// the user's colour ("tones": "named", "colour"); the names of the lines it
// writes beside the rows' ("lines"); the layout of a frame's plan ("plan",
// as PlanLayoutJson); the most draws a command line makes; and the vector
// twins the engine paints with ("level").
TUNER_EXPORT(tuner_describe) const char* TunerDescribe() {
    static std::string description;
    std::vector<std::string> rows, looks, tones;
    for (const Setting& setting : SettingTable()) {
        if ((setting.hosts & kPageHost) != 0) rows.push_back(PageRow(setting));
    }
    for (const Look& look : Looks()) {
        looks.push_back(JsonObject({JsonMember("name", JsonString(look.name)), JsonMember("description", JsonString(look.description))}));
    }
    for (const char* tone : kNamedTones) tones.push_back(JsonString(tone));
    description = JsonObject({
        JsonMember("settings", JsonList(rows)),
        JsonMember("looks", JsonList(looks)),
        JsonMember("tones", JsonObject({JsonMember("named", JsonList(tones)), JsonMember("colour", JsonString(kToneFromColour))})),
        JsonMember("lines", JsonObject({JsonMember("picture", JsonString(kPictureLine)), JsonMember("made", JsonString(kMadeLine)),
                                    JsonMember("draws", JsonString(kDrawsLine)), JsonMember("resent", JsonString(kResentLine)),
                                    JsonMember("startup", JsonString(kStartupLine))})),
        JsonMember("plan", PlanLayoutJson()),
        JsonMember("mostPreviewDraws", std::to_string(kMostPreviewDraws)),
        JsonMember("level", JsonString(SimdLevelName(DetectSimdLevel()))),
    });
    return description.c_str();
}

namespace {

// The plan of the last frame planned, and its words for the page; the plan
// is too large for the engine's stack.
struct PlannedFrame {
    FramePlan plan;
    std::vector<int32_t> words;
};

PlannedFrame& Planned() {
    static PlannedFrame planned;
    return planned;
}

}  // namespace

TUNER_EXPORT(tuner_plan) const int32_t* TunerPlan() {
    Tuner& tuner = TheTuner();
    if (!tuner.host) return nullptr;
    PlannedFrame& planned = Planned();
    tuner.host->PlanFrame(planned.plan);
    WritePlanWords(planned.plan, tuner.host->Finish(), tuner.source.width, tuner.source.height, planned.words);
    return planned.words.data();
}

// A Draw whose picture nobody sees: the effect goes on as drawing the frame
// takes it, at the cost of its plan alone. For going through the draws of
// a run again with other settings.
TUNER_EXPORT(tuner_draw_unseen) void TunerDrawUnseen() {
    if (TheTuner().host) TheTuner().host->PlanFrame(Planned().plan);
}

TUNER_EXPORT(tuner_plan_words) int32_t TunerPlanWords() { return static_cast<int32_t>(Planned().words.size()); }
