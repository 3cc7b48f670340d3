// The engine inside nitrate-webgl.js: the effect with our own host, as the
// tool runs it, making each frame's plan without a picture. The module's
// script paints the plans on the GPU; every random choice, every check of
// a setting and every message is made here, by the shared layer.
//
// The script writes texts and a speck sheet into buffers the engine hands
// out. Settings are taken one at a time into a draft of the choices, which
// a start or a change makes the film's, so a refused setting changes
// nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "effect/frame_plan.h"
#include "frontend/host/effect_host.h"
#include "frontend/host/script_buffers.h"
#include "frontend/host/script_json.h"
#include "frontend/painting/plan_words.h"
#include "frontend/painting/speck_sheet.h"
#include "frontend/settings/checks.h"
#include "frontend/settings/looks.h"
#include "frontend/settings/setting_table.h"
#include "frontend/settings/settings.h"
#include "shell/running_state.h"

#define FILM_EXPORT(name) NITRATE_SCRIPT_EXPORT(name)

namespace {

using namespace nitrate;
using namespace nitrate::frontend;

// The film's one state. Its input is a sheet's RGBA, its text a setting's
// name and text; its answer the last refusal.
struct Film : ScriptBuffers {
    Choices choices;             // the film's
    Choices draft;               // the choices being made for the next start or change
    std::optional<SpeckSheet> sheet;
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<EffectHost> host;
    FramePlan plan;  // too large for the engine's stack
    std::vector<int32_t> words;
    bool ticked = false;  // a tick since the last draw
};

Film& TheFilm() {
    static Film film;
    return film;
}

const char* Answer(std::string text) { return TheFilm().Answer(std::move(text)); }

}  // namespace

FILM_EXPORT(film_input) uint8_t* FilmInput(uint32_t bytes) { return TheFilm().Input(bytes); }
FILM_EXPORT(film_text) char* FilmText(uint32_t bytes) { return TheFilm().Text(bytes); }

// The draft starts from the film's choices, or from none.
FILM_EXPORT(film_draft) void FilmDraft(int32_t fromTheFilms) {
    Film& film = TheFilm();
    film.draft = fromTheFilms == 1 ? film.choices : Choices{};
}

// Takes the setting whose name is the text's first `nameBytes` and whose
// value is the rest into the draft; the refusal, or an empty text.
FILM_EXPORT(film_choose) const char* FilmChoose(uint32_t nameBytes) {
    const std::string_view text = TheFilm().text;
    if (nameBytes > text.size()) return Answer("a setting's name is longer than its text");
    return Answer(Choose(TheFilm().draft, text.substr(0, nameBytes), text.substr(nameBytes)).value_or(""));
}

// The sheet the script wrote as RGBA, of `cells` cells side by side; 0
// cells for the built-in one. Takes effect at the next start; 0 with the
// reason as the answer when refused.
FILM_EXPORT(film_set_sheet) int32_t FilmSetSheet(int32_t width, int32_t height, int32_t cells) {
    Film& film = TheFilm();
    Answer("");
    if (cells == 0) {
        film.sheet.reset();
        return 1;
    }
    if (width <= 0 || height <= 0 || film.input.size() != 4 * uint64_t(width) * uint64_t(height)) {
        Answer("a speck sheet needs width x height RGBA pixels");
        return 0;
    }
    auto sheet = SheetFromImage(RgbaImage{width, height, std::move(film.input)}, cells);
    film.input.clear();
    if (!sheet) {
        Answer(sheet.problem());
        return 0;
    }
    film.sheet = *sheet;
    return 1;
}

// Starts the film afresh on a width x height screen with the draft's
// choices, as the game does at start-up; 0 with the reason when the size
// is refused.
FILM_EXPORT(film_start) int32_t FilmStart(int32_t width, int32_t height) {
    Film& film = TheFilm();
    if (const auto problem = PictureSizeProblem(width, height)) {
        Answer(*problem);
        return 0;
    }
    film.host.reset();
    film.choices = film.draft;
    film.width = width;
    film.height = height;
    film.host = std::make_unique<EffectHost>(width, height, Resolve(film.choices), film.sheet);
    film.ticked = false;
    return 1;
}

// The draft's choices as a set command from the game's script: the
// scratches and the random state go on (a new seed or start-up flag starts
// afresh).
FILM_EXPORT(film_change) int32_t FilmChange() {
    Film& film = TheFilm();
    if (!film.host) return 0;
    film.choices = film.draft;
    film.host->Change(Resolve(film.choices));
    return 1;
}

// The film goes on on a width x height screen: its settings, its sheet and
// its clock (the random state, the frame count, a tick since the last draw
// and the scratches, each brought within the new width) are kept. 0 with the reason when the size
// is refused, and the film stays as it was.
FILM_EXPORT(film_resize) int32_t FilmResize(int32_t width, int32_t height) {
    Film& film = TheFilm();
    if (!film.host) return 0;
    if (const auto problem = PictureSizeProblem(width, height)) {
        Answer(*problem);
        return 0;
    }
    RunningState running = film.host->Running();
    // A scratch's column lies within the old width, never below 0.
    for (ScratchSlot& slot : running.scratches.slot) slot.column %= width;
    auto resized = std::make_unique<EffectHost>(width, height, Resolve(film.choices), film.sheet);
    resized->Resume(running);
    if (film.ticked) resized->Tick();
    film.host = std::move(resized);
    film.width = width;
    film.height = height;
    return 1;
}

FILM_EXPORT(film_problem) const char* FilmProblem() { return TheFilm().answer.c_str(); }

// The set command the plug-in receives now, its weave scaled.
FILM_EXPORT(film_set_command) const char* FilmSetCommand() {
    return TheFilm().host ? TheFilm().host->sentCommand().c_str() : "";
}

FILM_EXPORT(film_tick) void FilmTick() {
    Film& film = TheFilm();
    if (!film.host) return;
    film.host->Tick();
    film.ticked = true;
}

// The next Draw's plan without its picture, in the words of
// frontend/painting/plan_words.h, film_plan_words() of them; null before a
// start.
FILM_EXPORT(film_plan) const int32_t* FilmPlan() {
    Film& film = TheFilm();
    if (!film.host) return nullptr;
    film.host->PlanFrame(film.plan);
    film.ticked = false;
    WritePlanWords(film.plan, film.host->Finish(), film.width, film.height, film.words);
    return film.words.data();
}

FILM_EXPORT(film_plan_words) int32_t FilmPlanWords() { return static_cast<int32_t>(TheFilm().words.size()); }

// The sheet the specks are drawn from now, as RGBA.
FILM_EXPORT(film_sheet_rgba) const uint8_t* FilmSheetRgba() {
    return TheFilm().host ? TheFilm().host->sheet().image.rgba.data() : nullptr;
}
FILM_EXPORT(film_sheet_width) int32_t FilmSheetWidth() {
    return TheFilm().host ? TheFilm().host->sheet().image.width : 0;
}
FILM_EXPORT(film_sheet_height) int32_t FilmSheetHeight() {
    return TheFilm().host ? TheFilm().host->sheet().image.height : 0;
}

// What the module's script builds itself from, as one JSON object: the
// layout of a plan's words ("plan", as PlanLayoutJson), the settings a film
// takes by name, kind and help, in the table's order ("settings"), and the
// named looks ("looks").
FILM_EXPORT(film_describe) const char* FilmDescribe() {
    static std::string description;
    std::vector<std::string> settings, looks;
    for (const Setting& setting : SettingTable()) {
        if (!IsEffectChoice(setting)) continue;
        settings.push_back(JsonObject({JsonMember("name", JsonString(setting.name)),
                                       JsonMember("kind", JsonString(SettingKindName(setting.kind))),
                                       JsonMember("help", JsonString(setting.help))}));
    }
    for (const Look& look : Looks()) looks.push_back(JsonString(look.name));
    description = JsonObject({JsonMember("plan", PlanLayoutJson()), JsonMember("settings", JsonList(settings)),
                              JsonMember("looks", JsonList(looks))});
    return description.c_str();
}
