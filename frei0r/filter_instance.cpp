#include "frei0r/filter_instance.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "frontend/picture.h"
#include "shell/set_command.h"

namespace nitrate::frei0r {

namespace {

constexpr ParameterInfo kParameters[kParameterCount] = {
    {"look", Kind::String, "named look: fresh, worn, classic, old or ancient; sets the values below"},
    {"advance on every update", Kind::Bool, "a new frame on every update, whatever time the host passes"},
    {"weave", Kind::Double, "shake and doubling: 0 to 10 pixels"},
    {"grain", Kind::Double, "grain strength: 0 to 16"},
    {"flicker", Kind::Double, "flicker strength: 0 to 8"},
    {"scratches", Kind::Double, "mean number of scratches: 0 to 8"},
    {"specks", Kind::Double, "mean number of dust specks per frame: 0 to 8"},
    {"set", Kind::String, "a set command such as s,3,2,1,100,150,5; overrides the five values when given"},
    {"seed", Kind::String, "seed of the random source, a whole number"},
    {"scale", Kind::String, "auto (from the height, over 480 lines) or a factor for weave, specks and scratches"},
    {"tone", Kind::String, "colour of the stock: none, sepia, mono or RRGGBB"},
    {"vignette", Kind::Double, "darkened gate: 0 to 1"},
};

// The largest set-command value each double stands for.
constexpr double kValueRange[5] = {10, 16, 8, 800, 800};

// A look's weave, grain, flicker, scratches and specks as parameter values,
// then its vignette.
std::array<double, 6> ValuesOf(const frontend::Look& look, int32_t* sprite = nullptr) {
    const std::optional<SetCommand> values = ReadSetCommand(look.setCommand);
    const int32_t fields[5] = {values->weave, values->grain, values->flicker, values->scratchesTimes100,
                               values->specksTimes100};
    std::array<double, 6> parameters{};
    for (int i = 0; i < 5; ++i) parameters[i] = ParameterValue(kWeave + i, fields[i]);
    parameters[5] = look.vignette;
    if (sprite != nullptr) *sprite = values->sprite;
    return parameters;
}

// What a fresh instance holds: the default look's.
const frontend::Look& DefaultLook() {
    static const frontend::Look look = *frontend::FindLook(frontend::kDefaultLook);
    return look;
}

std::optional<uint32_t> ParseSeed(const char* text) {
    uint32_t seed = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, failure] = std::from_chars(text, end, seed);
    if (failure != std::errc{} || stop != end || SeedStandsStill(seed)) return std::nullopt;
    return seed;
}

}  // namespace

const ParameterInfo& InfoOf(int parameter) { return kParameters[parameter]; }

int32_t SetCommandValue(int parameter, double value) {
    return static_cast<int32_t>(std::lround(std::clamp(value, 0.0, 1.0) * kValueRange[parameter - kWeave]));
}

double ParameterValue(int parameter, int32_t setCommandValue) {
    return std::clamp(setCommandValue / kValueRange[parameter - kWeave], 0.0, 1.0);
}

FilterInstance::FilterInstance(uint32_t width, uint32_t height) : width_(width), height_(height) {
    ApplyLook(DefaultLook());
    if (width > INT32_MAX || height > INT32_MAX ||
        !frontend::EffectHost::Supports(static_cast<int32_t>(width), static_cast<int32_t>(height))) {
        return;  // copied through
    }
    supported_ = true;
}

int FilterInstance::SlotOf(int parameter) {
    if (parameter >= kWeave && parameter <= kSpecks) return parameter - kWeave;
    return parameter == kVignette ? 5 : -1;
}

void FilterInstance::ApplyLook(const frontend::Look& look) {
    look_ = look.name;
    const std::array<double, 6> values = ValuesOf(look, &sprite_);
    for (int slot = 0; slot < kLookValues; ++slot) values_[slot].look = values[slot];
    lookTone_ = look.tone;
}

frontend::EffectSettings FilterInstance::Settings() const {
    frontend::EffectSettings settings;
    if (!setCommand_.empty()) {
        settings.setCommand = setCommand_;
    } else {
        settings.setCommand = "s";
        for (int i = 0; i < 5; ++i) {
            settings.setCommand += "," + std::to_string(SetCommandValue(kWeave + i, values_[i].Value()));
        }
        settings.setCommand += "," + std::to_string(sprite_);
    }
    settings.seed = ParseSeed(seed_.c_str()).value_or(1);
    settings.scale = frontend::ParseScale(scale_).value_or(frontend::Scale{});
    settings.tone = frontend::ParseTone(givenTone_.value_or(lookTone_)).value_or(frontend::Tone{});
    settings.vignette = values_[5].Value();
    return settings;
}

namespace {

template <typename Value>
void Assign(Value& field, const Value& value, bool& changed) {
    if (field == value) return;
    field = value;
    changed = true;
}

}  // namespace

void FilterInstance::SetBool(int parameter, double value) {
    if (parameter == kEveryUpdate && !std::isnan(value)) everyUpdate_ = value >= 0.5;
}

void FilterInstance::SetDouble(int parameter, double value) {
    const int slot = SlotOf(parameter);
    if (slot < 0 || std::isnan(value)) return;
    value = std::clamp(value, 0.0, 1.0);
    static const std::array<double, 6> defaults = ValuesOf(DefaultLook());
    const std::optional<double> given = value == defaults[slot] ? std::nullopt : std::optional<double>(value);
    Assign(values_[slot].given, given, changed_);
}

void FilterInstance::SetString(int parameter, const char* value) {
    if (value == nullptr) return;
    // Text that does not read as the parameter's kind is ignored: the
    // parameter keeps its value.
    switch (parameter) {
        case kLook:
            // A look given again changes nothing; a new one sets its values.
            if (value != look_) {
                if (const auto look = frontend::FindLook(value)) {
                    ApplyLook(*look);
                    changed_ = true;
                }
            }
            break;
        case kSetCommand:
            if (*value == '\0' || !frontend::SetCommandProblem(value)) Assign(setCommand_, std::string(value), changed_);
            break;
        case kSeed:
            if (ParseSeed(value)) Assign(seed_, std::string(value), changed_);
            break;
        case kScale:
            if (frontend::ParseScale(value)) Assign(scale_, std::string(value), changed_);
            break;
        case kTone:
            if (frontend::ParseTone(value)) {
                const std::optional<std::string> given =
                    value == std::string_view(DefaultLook().tone) ? std::nullopt : std::optional<std::string>(value);
                Assign(givenTone_, given, changed_);
            }
            break;
        default:
            break;
    }
}

double FilterInstance::GetNumber(int parameter) const {
    const int slot = SlotOf(parameter);
    if (slot >= 0) return values_[slot].Value();
    if (parameter == kEveryUpdate) return everyUpdate_ ? 1.0 : 0.0;
    return 0.0;
}

const char* FilterInstance::GetString(int parameter) const {
    switch (parameter) {
        case kLook:
            return look_.c_str();
        case kSetCommand:
            return setCommand_.c_str();
        case kSeed:
            return seed_.c_str();
        case kScale:
            return scale_.c_str();
        case kTone:
            return givenTone_ ? givenTone_->c_str() : lookTone_.c_str();
        default:
            return "";
    }
}

void FilterInstance::Start() {
    // Parameters set before the first frame are the start-up settings.
    try {
        rgb_.resize(3 * static_cast<size_t>(width_) * height_);
        host_ = std::make_unique<frontend::EffectHost>(static_cast<int32_t>(width_), static_cast<int32_t>(height_),
                                                       Settings());
    } catch (const std::bad_alloc&) {
        rgb_ = {};
        host_.reset();
        supported_ = false;  // too large for this machine: copied through
    }
    changed_ = false;
}

void FilterInstance::Update(double time, const uint32_t* in, uint32_t* out) {
    const size_t pixels = static_cast<size_t>(width_) * height_;
    if (supported_ && !host_) Start();
    if (!host_) {
        if (in != out) std::memmove(out, in, 4 * pixels);
        return;
    }
    // A change after that acts as a set command; parameters passed again
    // unchanged cost only their comparison.
    if (changed_) {
        host_->Change(Settings());
        changed_ = false;
    }
    // A new frame on the first update, whenever the time moves or is not a
    // time at all; the same time again is a redraw.
    if (everyUpdate_ || !lastTime_ || !std::isfinite(time) || time != *lastTime_) host_->Tick();
    lastTime_ = time;
    const auto* rgba = reinterpret_cast<const uint8_t*>(in);
    frontend::RgbaToRgb(rgba, rgb_.data(), pixels);
    host_->Draw(rgb_.data());
    frontend::RgbToRgba(rgb_.data(), rgba, reinterpret_cast<uint8_t*>(out), pixels);
}

}  // namespace nitrate::frei0r
