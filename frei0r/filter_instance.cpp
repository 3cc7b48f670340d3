#include "frei0r/filter_instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "frontend/checks.h"
#include "frontend/picture.h"
#include "frontend/setting_table.h"
#include "frontend/tone.h"

namespace nitrate::frei0r {

namespace {

using frontend::SetValue;

// The row of the setting table each parameter presents, by index.
constexpr const char* kSettingOf[kParameterCount] = {
    "look", "advance-on-every-update", "weave", "grain", "flicker", "scratches", "specks",
    "set",  "seed",                    "scale", "tone",  "vignette", "film-rate", "tone-colour", "time-unit"};

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Hosts show a number parameter as the fraction it is: its explanation says
// what 0 and 1 stand for.
std::string Explanation(int parameter, const frontend::Setting& setting) {
    const bool hundredths = parameter == kScratches || parameter == kSpecks;
    switch (parameter) {
        case kWeave:
        case kGrain:
        case kFlicker:
        case kScratches:
        case kSpecks:
            return setting.help + ": 0 off, 1 = " + Number(setting.usefulMost) +
                   (hundredths ? " (" + Number(setting.usefulMost / 100) + " on average)" : "") +
                   " (unset: the look's)";
        case kFilmRate:
            return setting.help + ": 1 = " + Number(setting.most) + ", " +
                   Number(std::stod(setting.defaultText) / setting.most) + " = " + setting.defaultText +
                   "; slowest " + Number(setting.least) + " a second; one rate for the whole clip";
        case kLook:
            return setting.help + "; gives the values left unset";
        case kSetCommand:
            return setting.help + "; empty: the look's";
        case kTone:
            return setting.help + ", or " + frontend::kToneFromColour + " for the tone colour's; empty: the look's";
        case kVignette:
            return setting.help + " (unset: the look's)";
        default:
            return setting.help;
    }
}

struct ParameterTexts {
    std::string name, explanation;
};

// How a host passes a setting of this kind: numbers as the fraction of
// their range, a switch, a colour, the rest as text. Every kind is named,
// so that a new one is given its place here.
Kind KindOf(frontend::SettingKind kind) {
    switch (kind) {
        case frontend::SettingKind::SetValue:
        case frontend::SettingKind::Vignette:
        case frontend::SettingKind::FilmRate:
            return Kind::Double;
        case frontend::SettingKind::Advance:
        case frontend::SettingKind::Flag:
            return Kind::Bool;
        case frontend::SettingKind::ToneColour:
            return Kind::Colour;
        case frontend::SettingKind::Look:
        case frontend::SettingKind::SetCommand:
        case frontend::SettingKind::Tone:
        case frontend::SettingKind::Scale:
        case frontend::SettingKind::Seed:
        case frontend::SettingKind::SpeckSheet:
        case frontend::SettingKind::Cells:
        case frontend::SettingKind::Rate:
        case frontend::SettingKind::TimeUnit:
            return Kind::String;
    }
    return Kind::String;
}

const ParameterInfo* Table() {
    static ParameterTexts texts[kParameterCount];
    static ParameterInfo table[kParameterCount];
    static const bool made = [] {
        for (int p = 0; p < kParameterCount; ++p) {
            const frontend::Setting& setting = *frontend::FindSetting(kSettingOf[p]);
            texts[p] = {frontend::ParameterName(setting), Explanation(p, setting)};
            table[p] = {texts[p].name.c_str(), KindOf(setting.kind), texts[p].explanation.c_str()};
        }
        return true;
    }();
    (void)made;
    return table;
}

bool IsNumber(int parameter) {
    return parameter >= 0 && parameter < kParameterCount && InfoOf(parameter).kind == Kind::Double;
}

SetValue ValueOf(int parameter) { return static_cast<SetValue>(parameter - kWeave); }

// What a fresh instance reports: the default look's.
const frontend::EffectSettings& DefaultSettings() {
    static const frontend::EffectSettings settings = frontend::Resolve(frontend::Choices{});
    return settings;
}

double NumberIn(const frontend::EffectSettings& settings, int parameter) {
    if (parameter == kVignette) return settings.vignette;
    if (parameter == kFilmRate) return frontend::kDefaultFilmRate / frontend::kFastestFilmRate;
    return frontend::FractionOfValue(ValueOf(parameter), settings.values[ValueOf(parameter)]);
}


}  // namespace

const ParameterInfo& InfoOf(int parameter) { return Table()[parameter]; }

const frontend::Setting& SettingOf(int parameter) { return *frontend::FindSetting(kSettingOf[parameter]); }

FilterInstance::FilterInstance(uint32_t width, uint32_t height) : width_(width), height_(height) {
    for (int p = 0; p < kParameterCount; ++p) {
        parameters_[p].text = SettingOf(p).defaultText;  // set and tone: empty, the look's
        if (IsNumber(p)) parameters_[p].number = NumberIn(DefaultSettings(), p);
    }
    chosen_.look = frontend::kDefaultLook;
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
    for (int p = kWeave; p <= kSpecks; ++p) {
        if (Given(p)) choices.values[ValueOf(p)] = frontend::ValueOfFraction(ValueOf(p), parameters_[p].number);
    }
    if (parameters_[kTone].text == frontend::kToneFromColour) choices.tone = colourTone_;
    if (Given(kVignette)) choices.vignette = parameters_[kVignette].number;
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
    return started_ ? filmRate_ : FilmRateSet();
}

double FilterInstance::FilmRateSet() const {
    return std::clamp(parameters_[kFilmRate].number * frontend::kFastestFilmRate, frontend::kSlowestFilmRate,
                      frontend::kFastestFilmRate);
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
        // One rate for the whole clip: a rate that changed on the way would
        // run the film backwards or skip through it.
        if (started_) return;
        state.number = value;
        state.setBeforeStart = true;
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

void FilterInstance::SetString(int parameter, const char* value) {
    const std::lock_guard lock(mutex_);
    if (value == nullptr || parameter < 0 || parameter >= kParameterCount || InfoOf(parameter).kind != Kind::String) {
        return;
    }
    // Text that does not read as the parameter's kind is ignored: the
    // parameter keeps its value.
    // The string parameters bear the names of the shared layer's choices.
    const std::string_view text(value);
    if (parameter == kTimeUnit) {
        // Like the film rate, one unit for the whole clip.
        ParameterState& unit = parameters_[parameter];
        unit.touchedBeforeStart = unit.touchedBeforeStart || !started_;
        if (started_ || (text != frontend::kSeconds && text != frontend::kMilliseconds)) return;
        unit.text = text;
        unit.setBeforeStart = true;
        return;
    }
    const bool followsLook = text.empty() && (parameter == kSetCommand || parameter == kTone);
    const bool fromColour = parameter == kTone && text == frontend::kToneFromColour;
    ParameterState& state = parameters_[parameter];
    state.touchedBeforeStart = state.touchedBeforeStart || !started_;
    const std::string& name = SettingOf(parameter).name;
    if (followsLook || fromColour) {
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
    if (parameter < 0 || parameter >= kParameterCount || InfoOf(parameter).kind != Kind::String) return "";
    return parameters_[parameter].text.c_str();
}

void FilterInstance::Start() {
    filmRate_ = FilmRateSet();
    secondsPerTimeUnit_ = parameters_[kTimeUnit].text == frontend::kMilliseconds ? 1e-3 : 1.0;
    started_ = true;
    // A host that set every parameter before the first frame set them all
    // to its defaults, save the ones the user chose: those at their default
    // follow the look. The time unit does not count: projects saved before
    // there was one keep their meaning.
    bool setEvery = true;
    for (int p = 0; p < kParameterCount; ++p) {
        setEvery = setEvery && (p == kTimeUnit || parameters_[p].touchedBeforeStart);
    }
    for (int p : {int{kWeave}, int{kGrain}, int{kFlicker}, int{kScratches}, int{kSpecks}, int{kVignette}}) {
        parameters_[p].given = parameters_[p].setBeforeStart && !(setEvery && AtDefault(p));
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
    const std::optional<int64_t> atTime =
        everyUpdate_ ? std::nullopt : frontend::FilmFrameAt(time * secondsPerTimeUnit_, filmRate_);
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
