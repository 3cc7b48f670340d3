#include "frei0r/filter_instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "frontend/painting/picture.h"
#include "frontend/settings/checks.h"
#include "frontend/settings/setting_kinds.h"
#include "frontend/settings/setting_table.h"
#include "frontend/settings/tone.h"

namespace nitrate::frei0r {

namespace {

bool IsNumber(int parameter) {
    return parameter >= 0 && parameter < ParameterCount() && InfoOf(parameter).kind == Kind::Double;
}

// A number parameter that makes one of the effect's choices: its value
// given overrides the look's.
bool IsNumberChoice(int parameter) { return IsNumber(parameter) && frontend::IsEffectChoice(SettingOf(parameter)); }

// What a fresh instance reports: the default look's.
const frontend::EffectSettings& DefaultSettings() {
    static const frontend::EffectSettings settings = frontend::Resolve(frontend::Choices{});
    return settings;
}

double NumberIn(const frontend::EffectSettings& settings, int parameter) {
    const frontend::Setting& setting = SettingOf(parameter);
    if (!frontend::IsEffectChoice(setting)) return frontend::FractionOf(setting, std::stod(setting.defaultText));
    return frontend::FractionOf(setting, frontend::GetSetting(setting.field, settings));
}

}  // namespace

FilterInstance::FilterInstance(uint32_t width, uint32_t height)
    : width_(width), height_(height), parameters_(static_cast<size_t>(ParameterCount())) {
    for (int p = 0; p < ParameterCount(); ++p) {
        parameters_[p].text = SettingOf(p).defaultText;  // set and tone: empty, the look's
        if (IsNumber(p)) parameters_[p].number = NumberIn(DefaultSettings(), p);
    }
    chosen_.Take(SettingOf(kLook), std::string(frontend::kDefaultLook));
    toneColour_ = static_cast<uint32_t>(std::strtoul(SettingOf(kToneColour).defaultText.c_str(), nullptr, 16));
    colourTone_ = frontend::ToneOfColour(toneColour_);
    if (width > INT32_MAX || height > INT32_MAX ||
        frontend::PictureSizeProblem(static_cast<int32_t>(width), static_cast<int32_t>(height))) {
        return;  // copied through
    }
    supported_ = true;
}

frontend::Choices FilterInstance::Choices() const {
    // The look is a list in every host's panel: it always holds a look,
    // whose tone and vignette go with a set command too.
    frontend::Choices choices = chosen_;
    for (int p = 0; p < ParameterCount(); ++p) {
        if (IsNumberChoice(p) && Given(p)) {
            choices.Take(SettingOf(p), *frontend::ValueOfFraction(SettingOf(p), parameters_[p].number));
        }
    }
    if (parameters_[kTone].text == frontend::kToneFromColour) choices.Take(SettingOf(kTone), colourTone_);
    return choices;
}

frontend::EffectSettings FilterInstance::SettingsLocked() const {
    frontend::EffectSettings settings = frontend::Resolve(Choices());
    settings.everyDraw = false;  // the filter makes its own ticks
    return settings;
}

frontend::EffectSettings FilterInstance::Settings() const {
    const std::lock_guard lock(mutex_);
    return SettingsLocked();
}

double FilterInstance::FilmRate() const {
    const std::lock_guard lock(mutex_);
    return FilmRateLocked();
}

double FilterInstance::FilmRateLocked() const {
    // Set only to finite numbers.
    return std::get<double>(*frontend::ValueOfFraction(SettingOf(kFilmRate), parameters_[kFilmRate].number));
}

size_t FilterInstance::CheckpointBytes() const {
    const std::lock_guard lock(mutex_);
    return timeline_ ? timeline_->CheckpointBytes() : 0;
}

bool FilterInstance::AtDefault(int parameter) const {
    return parameters_[parameter].number == NumberIn(DefaultSettings(), parameter);
}

bool FilterInstance::Given(int parameter) const {
    const ParameterState& state = parameters_[parameter];
    // Before the first frame, whether a value at its default counts is not
    // known yet (see Start).
    return started_ ? state.given : state.setBeforeStart && !AtDefault(parameter);
}

void FilterInstance::Record(int parameter, bool differs) {
    ParameterState& state = parameters_[parameter];
    if (!started_) {
        state.setBeforeStart = true;
        changed_ = true;
    } else if (differs) {
        state.given = true;
        changed_ = true;
    }
}

void FilterInstance::SetBool(int parameter, double value) {
    const std::lock_guard lock(mutex_);
    if (parameter != kEveryUpdate) return;
    parameters_[parameter].touchedBeforeStart = parameters_[parameter].touchedBeforeStart || !started_;
    if (std::isnan(value)) return;
    everyUpdate_ = value >= 0.5;
}

void FilterInstance::SetDouble(int parameter, double value) {
    const std::lock_guard lock(mutex_);
    if (!IsNumber(parameter)) return;
    ParameterState& state = parameters_[parameter];
    state.touchedBeforeStart = state.touchedBeforeStart || !started_;
    if (!std::isfinite(value)) return;
    value = std::clamp(value, 0.0, 1.0);
    if (parameter == kFilmRate) {
        // Only says which film frame a time shows: no choice of the effect's.
        state.number = value;
        return;
    }
    const bool differs = value != state.number;
    state.number = value;
    Record(parameter, differs);
}

void FilterInstance::SetColour(int parameter, float red, float green, float blue) {
    const std::lock_guard lock(mutex_);
    if (parameter != kToneColour) return;
    const auto channel = [](float value) {
        return std::isnan(value) ? 0u : static_cast<uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
    };
    const uint32_t colour = channel(red) << 16 | channel(green) << 8 | channel(blue);
    ParameterState& state = parameters_[parameter];
    state.touchedBeforeStart = state.touchedBeforeStart || !started_;
    if (colour == toneColour_) return;
    toneColour_ = colour;
    colourTone_ = frontend::ToneOfColour(colour);
    changed_ = changed_ || parameters_[kTone].text == frontend::kToneFromColour;
}

bool FilterInstance::Takes(int parameter, std::string_view text) const {
    if (parameter < 0 || parameter >= ParameterCount() || InfoOf(parameter).kind != Kind::String) return false;
    if (parameter == kTimeUnit) return text == frontend::kSeconds || text == frontend::kMilliseconds;
    if (FollowsLook(parameter, text)) return true;
    frontend::Choices scratch;  // what a text reads as is the row's alone
    return !frontend::Choose(scratch, SettingOf(parameter).name, text);
}

bool FilterInstance::FollowsLook(int parameter, std::string_view text) {
    return (text.empty() && SettingOf(parameter).fromLook) || (parameter == kTone && text == frontend::kToneFromColour);
}

void FilterInstance::SetString(int parameter, const char* value) {
    const std::lock_guard lock(mutex_);
    if (value == nullptr || parameter < 0 || parameter >= ParameterCount() || InfoOf(parameter).kind != Kind::String) {
        return;
    }
    // Text that does not read as the parameter's kind is ignored: the
    // parameter keeps its value.
    // The string parameters bear the names of the shared layer's choices.
    const std::string_view text(value);
    ParameterState& state = parameters_[parameter];
    state.touchedBeforeStart = state.touchedBeforeStart || !started_;
    if (parameter == kTimeUnit) {
        // Like the film rate, only says which film frame a time shows.
        if (Takes(parameter, text)) state.text = text;
        return;
    }
    const std::string& name = SettingOf(parameter).name;
    if (FollowsLook(parameter, text)) {
        frontend::Forget(chosen_, name);
    } else if (frontend::Choose(chosen_, name, text)) {
        return;
    }
    const bool differs = text != state.text;
    state.text = text;
    state.setBeforeStart = state.setBeforeStart || !started_;
    changed_ = changed_ || differs;  // set and tone left empty follow the look at any time
}

double FilterInstance::GetNumber(int parameter) const {
    const std::lock_guard lock(mutex_);
    if (parameter == kFilmRate) return parameters_[parameter].number;
    if (IsNumber(parameter)) return NumberIn(SettingsLocked(), parameter);
    if (parameter == kEveryUpdate) return everyUpdate_ ? 1.0 : 0.0;
    return 0.0;
}

void FilterInstance::GetColour(int parameter, float& red, float& green, float& blue) const {
    const std::lock_guard lock(mutex_);
    if (parameter != kToneColour) return;
    red = static_cast<float>((toneColour_ >> 16) & 0xFF) / 255.0f;
    green = static_cast<float>((toneColour_ >> 8) & 0xFF) / 255.0f;
    blue = static_cast<float>(toneColour_ & 0xFF) / 255.0f;
}

const char* FilterInstance::GetString(int parameter) const {
    const std::lock_guard lock(mutex_);
    if (parameter < 0 || parameter >= ParameterCount() || InfoOf(parameter).kind != Kind::String) return "";
    return parameters_[parameter].text.c_str();
}

void FilterInstance::Start() {
    started_ = true;
    // A host that set every parameter before the first frame set them all
    // to its defaults, save the ones the user chose: those at their default
    // follow the look. Parameters that came later do not count: projects
    // saved before them keep their meaning.
    bool setEvery = true;
    for (int p = 0; p < ParameterCount(); ++p) {
        setEvery = setEvery && (SettingOf(p).unsetInOlderProjects || parameters_[p].touchedBeforeStart);
    }
    for (int p = 0; p < ParameterCount(); ++p) {
        if (IsNumberChoice(p)) parameters_[p].given = parameters_[p].setBeforeStart && !(setEvery && AtDefault(p));
    }
    // Parameters set before the first frame are the start-up settings.
    try {
        host_ = std::make_unique<frontend::EffectHost>(static_cast<int32_t>(width_), static_cast<int32_t>(height_),
                                                       SettingsLocked());
        host_->SetMostPaintThreads(mostPaintThreads_);
        timeline_ = std::make_unique<frontend::FilmTimeline>(*host_, static_cast<int32_t>(width_),
                                                             static_cast<int32_t>(height_), SettingsLocked());
    } catch (const std::bad_alloc&) {
        timeline_.reset();
        host_.reset();
        supported_ = false;  // too large for this machine: copied through
    }
    changed_ = false;
}

void FilterInstance::Render(double time, const uint32_t* in, uint32_t* out) {
    // The film frame is a function of the time and of the rate and unit in
    // force at it, not of what came before: every instance of a render in
    // parallel, a zone rendered alone and a preview edited live agree.
    const double secondsPerTimeUnit = parameters_[kTimeUnit].text == frontend::kMilliseconds ? 1e-3 : 1.0;
    const std::optional<int64_t> atTime =
        everyUpdate_ ? std::nullopt : frontend::FilmFrameAt(time * secondsPerTimeUnit, FilmRateLocked());
    const int64_t frame = atTime ? *atTime : shown_ ? *shown_ + 1 : 0;
    // Each frame is the one its settings give at its time, as if they had
    // held from the start; parameters passed again unchanged cost only their
    // comparison.
    if (changed_) {
        timeline_->Change(SettingsLocked());
        changed_ = false;
    }
    timeline_->DrawRgba(frame, reinterpret_cast<const uint8_t*>(in), reinterpret_cast<uint8_t*>(out));
    shown_ = frame;
}

void FilterInstance::SetMostPaintThreads(int32_t threads) {
    const std::lock_guard lock(mutex_);
    mostPaintThreads_ = threads;
    if (host_) host_->SetMostPaintThreads(threads);
}

void FilterInstance::Update(double time, const uint32_t* in, uint32_t* out) {
    const std::lock_guard lock(mutex_);
    try {
        if (supported_ && !started_) Start();
        if (host_) return Render(time, in, out);
    } catch (...) {
        // Memory ran out on the way (in a settings change, say): the frame
        // goes out as it came, and the change is tried again with the next.
    }
    if (in != out) std::memmove(out, in, 4 * static_cast<size_t>(width_) * height_);
}

}  // namespace nitrate::frei0r
