/*
 * Runs the film effect as a video filter, split between two threads. Update compares the texts in
 * OBS's settings with those in force, takes or refuses each difference, and Hand resolves what was
 * taken into handed_ under mutex_. On the graphics thread Render calls Prepare, which copies
 * handed_ into drawn_ under the same lock, then works without it: it remakes or changes the host
 * and timeline, works out the canvas's draw number, and plans that draw into words for the
 * painter. Where Prepare can't deliver, the source is passed on unfiltered.
 */
#include "obs/film_filter.h"

#include <obs-module.h>

#include <cmath>
#include <utility>

#include "effect/frame_plan.h"
#include "frontend/host/effect_host.h"
#include "frontend/painting/plan_words.h"
#include "frontend/settings/checks.h"
#include "frontend/settings/setting_kinds.h"
#include "frontend/settings/tone.h"
#include "frontend/time/film_timeline.h"
#include "obs/filter_rows.h"
#include "obs/filter_source.h"
#include "obs/obs_values.h"
#include "obs/sheet_file.h"

namespace nitrate::obs_film {

namespace {

using frontend::Setting;
using frontend::SettingKind;

const Setting& Row(const char* name) { return *frontend::FindSetting(name); }

// What a fresh filter holds: the texts of its defaults, as its properties
// give them.
std::map<std::string, std::string> DefaultTexts() {
    obs_data_t* defaults = obs_data_create();
    FilmFilterDefaults(defaults);
    std::map<std::string, std::string> texts;
    for (const Setting* row : FilterRows()) texts[row->name] = TextOf(defaults, *row).value_or("");
    obs_data_release(defaults);
    return texts;
}

}  // namespace

// Defaults are taken first, because Update acts only on texts that differ from taken_. Tone is
// left out of the loop, as it may stand for the tone colour; Hand settles it through TakeTone, so
// toneColour_ must be read before Hand runs.
FilmFilter::FilmFilter(obs_data* settings, obs_source* source) : source_(source), plan_(std::make_unique<FramePlan>()) {
    taken_ = DefaultTexts();
    for (const Setting* row : FilterRows()) {
        if (frontend::IsEffectChoice(*row) && row->kind != SettingKind::Tone) {
            frontend::Choose(choices_, row->name, taken_[row->name]);
        }
    }
    toneColour_ = static_cast<uint32_t>(std::stoul(taken_[Row("tone-colour").name], nullptr, 16));
    Hand();
    // The painter owns GPU objects, so it is made, and in the destructor released, with OBS's
    // graphics context entered. Left to the member's own destruction, it would go after the
    // context was left.
    obs_enter_graphics();
    char* file = obs_module_file("old-film.effect");
    painter_ = std::make_unique<GpuPainter>(file != nullptr ? file : "");
    bfree(file);
    obs_leave_graphics();
    if (!painter_->Ready()) blog(LOG_ERROR, "[%s] the effect file did not load: the source is shown as it is", kFilterTitle);
    Update(settings);
}

FilmFilter::~FilmFilter() {
    obs_enter_graphics();
    painter_.reset();
    obs_leave_graphics();
}

// A refused value: named in OBS's log, and the value in force put back.
void FilmFilter::Refuse(obs_data* settings, const Setting& row, const std::string& problem) {
    // The text in force goes back into the settings, so the next Update finds no difference and
    // doesn't refuse the same value again.
    const std::string& kept = taken_[row.name];
    blog(LOG_WARNING, "[%s] '%s': %s; %s stays %s", kFilterTitle, obs_source_get_name(source_), problem.c_str(),
         frontend::ParameterName(row).c_str(), kept.empty() ? "empty" : kept.c_str());
    PutText(settings, row, kept);
}

// The tone chosen, or the tone colour's.
void FilmFilter::TakeTone() {
    // Runs from Hand, after all rows are read, so a request that changes both the tone and its
    // colour gives the same result whichever row comes first in the table.
    const std::string& tone = taken_[Row("tone").name];
    if (tone == frontend::kToneFromColour) {
        choices_.Take(Row("tone"), frontend::ToneOfColour(toneColour_));
    } else {
        frontend::Choose(choices_, "tone", tone);
    }
}

// Takes a row's text where it reads as the row's kind, or says why not.
std::optional<std::string> FilmFilter::Take(obs_data* settings, const Setting& row, const std::string& text) {
    // A refusal returns before taken_ is written, so the old value stays in force. Tone is only
    // checked here and chosen in TakeTone; the film rate is only checked here and read from taken_
    // in Hand.
    switch (row.kind) {
        case SettingKind::Tone:
            if (text != frontend::kToneFromColour) {
                if (auto problem = frontend::ReadSetting(row, text).problem(); !problem.empty()) return problem;
            }
            break;
        case SettingKind::ToneColour: {
            const auto colour = frontend::ReadSetting(row, text);
            if (!colour) return colour.problem();
            toneColour_ = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
            break;
        }
        case SettingKind::FilmRate: {
            const auto rate = frontend::ReadSetting(row, text);
            if (!rate) return rate.problem();
            break;
        }
        case SettingKind::SpeckSheet:
        case SettingKind::Cells:
            // Returns with taken_ still holding the old text, which Update needs if the pair turns
            // out to be refused.
            return std::nullopt;  // read together, below
        default:
            if (auto problem = frontend::Choose(choices_, row.name, text)) return problem;
    }
    taken_[row.name] = text;
    PutText(settings, row, text);  // as its property holds it
    return std::nullopt;
}

void FilmFilter::Update(obs_data* settings) {
    // Held to the end, so Prepare sees a whole update or none of it.
    const std::lock_guard lock(mutex_);
    const Setting& lookRow = Row(frontend::kLookChoice);
    // A look picked by a script since the last one put on the sliders: its
    // values go on those the same request left as they were.
    const std::optional<std::string> look = TextOf(settings, lookRow);
    const std::optional<frontend::Look> picked = look ? frontend::FindLook(*look) : std::nullopt;
    // kSlidersLook names the look last put on the sliders. Without this comparison each Update
    // would put the look's values back over later slider changes.
    if (picked && *look != obs_data_get_string(settings, kSlidersLook)) {
        for (const Setting* row : FilterRows()) {
            const auto given = LookText(*picked, *row);
            // A text equal to taken_ was left alone by the request. With 30 in force and a look
            // that gives 50, an untouched row becomes 50, while a row the request set to 40 keeps
            // 40. The loop below then takes these like any other change.
            if (given && TextOf(settings, *row) == taken_[row->name]) PutText(settings, *row, *given);
        }
        obs_data_set_string(settings, kSlidersLook, picked->name);
    }
    bool changed = false, sheetChanged = false;
    for (const Setting* row : FilterRows()) {
        const std::optional<std::string> text = TextOf(settings, *row);
        // An empty optional equals no string, so a value of the wrong type gets past this test and
        // is refused below. One refused row doesn't stop the others from being taken.
        if (text == taken_[row->name]) continue;
        const std::optional<std::string> problem =
            text ? Take(settings, *row, *text) : "a value of another type than " + frontend::ParameterName(*row) + " takes";
        if (problem) {
            Refuse(settings, *row, *problem);
            continue;
        }
        changed = true;
        sheetChanged = sheetChanged || row->kind == SettingKind::SpeckSheet || row->kind == SettingKind::Cells;
    }
    if (sheetChanged) {
        // The sheet is read with its cells, or both keep what they were.
        const Setting& sheetRow = Row(frontend::kSpeckSheetOption);
        const Setting& cellsRow = Row(frontend::kCellsOption);
        // Both texts can be read here: the loop above has already refused a value of another type
        // and put the old text back.
        const std::string path = *TextOf(settings, sheetRow);
        const auto cells = frontend::ReadSetting(cellsRow, *TextOf(settings, cellsRow));
        std::optional<std::string> problem;
        if (!cells) {
            problem = cells.problem();
        } else if (!path.empty()) {
            auto sheet = ReadSheetFile(path, std::get<int32_t>(*cells));
            if (sheet) {
                handed_.sheet = *sheet;
            } else {
                problem = sheet.problem();
            }
        } else {
            // An empty path means no sheet of the user's own. On a problem neither branch touches
            // handed_.sheet, so the sheet in force stays.
            handed_.sheet.reset();
        }
        if (problem) {
            Refuse(settings, sheetRow, *problem);
            // The cells go back together with the path, so the settings never pair a new cell
            // count with the old sheet.
            PutText(settings, cellsRow, taken_[cellsRow.name]);
        } else {
            taken_[sheetRow.name] = path;
            taken_[cellsRow.name] = WriteSetting(cellsRow, *cells);
            // Stays set over any number of updates until Prepare collects the sheet, so one taken
            // between two draws isn't lost.
            handed_.newSheet = true;
        }
    }
    if (changed) Hand();
}

// Needs mutex_ held, except in the constructor, where no other thread has the filter yet. TakeTone
// comes first because Resolve reads the tone from choices_. The film rate's text has passed its
// check in Take or is the default.
void FilmFilter::Hand() {
    TakeTone();
    handed_.settings = frontend::Resolve(choices_);
    handed_.settings.everyDraw = false;  // the canvas clock makes the ticks
    handed_.filmRate = std::stod(taken_[Row("film-rate").name]);
    changed_ = true;
}

bool FilmFilter::Prepare(uint32_t width, uint32_t height) {
    bool changed = false;
    {
        // The lock covers only the copying, so planning a draw doesn't hold up Update. The sheet
        // is copied only when it is new.
        const std::lock_guard lock(mutex_);
        if (changed_) {
            changed = true;
            drawn_.settings = handed_.settings;
            drawn_.filmRate = handed_.filmRate;
            if (handed_.newSheet) {
                drawn_.sheet = handed_.sheet;
                drawn_.newSheet = true;
                handed_.newSheet = false;
            }
            changed_ = false;
        }
    }
    // A host is made for one picture size and one sheet, so a change of either calls for a new
    // one; other settings go to the running timeline. The timeline was built on the host and is
    // dropped before it.
    if (!host_ || drawn_.newSheet || width != width_ || height != height_) {
        timeline_.reset();
        host_.reset();
        width_ = width;
        height_ = height;
        drawn_.newSheet = false;
        planned_ = -1;
        // The size is already recorded, but host_ stays null, so each later draw comes back here
        // and checks again.
        if (frontend::PictureSizeProblem(width, height)) return false;
        host_ = std::make_unique<frontend::EffectHost>(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                                       drawn_.settings, drawn_.sheet);
        timeline_ = std::make_unique<frontend::FilmTimeline>(*host_, static_cast<int32_t>(width),
                                                             static_cast<int32_t>(height), drawn_.settings);
        rates_ = {};
    } else if (changed) {
        timeline_->Change(drawn_.settings);
        // No draw number is negative, so -1 makes the comparison below plan again, even for a draw
        // already planned with the old settings.
        planned_ = -1;
    }
    obs_video_info video;
    if (!obs_get_video_info(&video) || video.fps_num == 0 || video.fps_den == 0) return false;
    const frontend::DrawRates rates{drawn_.filmRate, video.fps_num, video.fps_den};
    if (rates.film != rates_.film || rates.canvasNum != rates_.canvasNum || rates.canvasDen != rates_.canvasDen) {
        timeline_->ChangeRates(rates);
        rates_ = rates;
        planned_ = -1;
    }
    // The canvas's draw since the film's start: OBS's frame times step by
    // its frame interval.
    const uint64_t now = obs_get_video_frame_time();
    // Set once and kept when the host is remade, so a new size or sheet doesn't start the film
    // over.
    if (!start_) start_ = now;
    const double interval = 1e9 * video.fps_den / video.fps_num;
    // The min keeps the unsigned subtraction from wrapping if the clock reads earlier than the
    // start. Rounding absorbs whole-nanosecond frame times: at 60/1 the interval is 16666666.67,
    // and 33333333 divided by it falls just short of 2, which truncation would make draw 1.
    const auto draw = static_cast<int64_t>(std::llround(static_cast<double>(now - std::min(now, *start_)) / interval));
    // A filter rendered more than once in one canvas frame reuses the words it has.
    if (draw != planned_) {
        timeline_->Plan(draw, *plan_);
        words_ = frontend::PlanWords(*plan_, host_->Finish(), static_cast<int32_t>(width), static_cast<int32_t>(height));
        painter_->SetSheet(host_->sheet());
        painter_->SetPlan(words_);
        planned_ = draw;
    }
    return true;
}

void FilmFilter::Render() {
    obs_source_t* target = obs_filter_get_target(source_);
    const uint32_t width = obs_source_get_base_width(target), height = obs_source_get_base_height(target);
    bool ready = false;
    try {
        // The order matters: Prepare is reached only with a loaded effect and a picture that isn't
        // empty.
        ready = painter_->Ready() && width > 0 && height > 0 && Prepare(width, height);
    } catch (...) {
        // Memory ran out on the way: the source goes out as it is, and the
        // film is made again with the next draw.
        timeline_.reset();
        // With host_ null, the next Prepare makes both afresh and doesn't go on with a
        // half-changed film.
        host_.reset();
    }
    if (!ready) {
        obs_source_skip_video_filter(source_);
        return;
    }
    // OBS draws the source into a texture here, and the end call draws that texture through the
    // effect, with the sheet and plan Prepare gave the painter.
    if (!obs_source_process_filter_begin(source_, GS_RGBA, OBS_NO_DIRECT_RENDERING)) return;
    obs_source_process_filter_end(source_, painter_->Effect(), width, height);
}

}  // namespace nitrate::obs_film
