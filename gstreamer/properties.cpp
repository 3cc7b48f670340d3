#include "gstreamer/properties.h"

#include <gst/gst.h>

#include <cstdlib>
#include <string_view>

#include "frontend/settings/tone.h"

namespace nitrate::gstreamer {

namespace {

using frontend::Setting;
using frontend::SettingKind;

// What a fresh element reports: the default look's.
const frontend::EffectSettings& DefaultSettings() {
    static const frontend::EffectSettings settings = frontend::Resolve(frontend::Choices{});
    return settings;
}

const Setting& RowOf(guint id) { return *PropertyRows()[id - 1]; }

// The row that a property id names, or null.
const Setting* FindRow(guint id) { return id >= 1 && id <= PropertyRows().size() ? &RowOf(id) : nullptr; }

guint IdOf(std::string_view name) {
    for (guint id = 1; id <= PropertyRows().size(); ++id) {
        if (RowOf(id).name == name) return id;
    }
    return 0;
}

std::string Blurb(const Setting& setting) {
    const std::string fromLook = setting.fromLook ? "; unset: the look's" : "";
    switch (setting.kind) {
        case SettingKind::SetValue:
        case SettingKind::Decimal:
            return setting.help + fromLook;
        case SettingKind::ToneColour:
            return setting.help + ", as 0xRRGGBB";
        default:
            return frontend::VideoHostHelp(setting, setting.help);
    }
}

uint32_t DefaultToneColour() {
    return static_cast<uint32_t>(std::strtoul(frontend::FindSetting("tone-colour")->defaultText.c_str(), nullptr, 16));
}

// Every kind the element takes makes a property; a new kind given to the
// element is given its property here.
GParamSpec* PropertyOf(const Setting& setting) {
    const std::string name = setting.name, nick = frontend::ParameterName(setting), blurb = Blurb(setting);
    constexpr auto kAnyState = static_cast<GParamFlags>(G_PARAM_READWRITE | GST_PARAM_MUTABLE_PLAYING);
    constexpr auto kKeyframed = static_cast<GParamFlags>(kAnyState | GST_PARAM_CONTROLLABLE);
    const char* n = name.c_str();
    const char* k = nick.c_str();
    const char* b = blurb.c_str();
    switch (setting.kind) {
        case SettingKind::SetValue:
            return g_param_spec_int(n, k, b, static_cast<gint>(setting.least), static_cast<gint>(setting.most),
                                    std::get<int32_t>(frontend::GetSetting(setting.field, DefaultSettings())),
                                    kKeyframed);
        case SettingKind::Decimal:
            return g_param_spec_double(n, k, b, setting.least, setting.most,
                                       std::get<double>(frontend::GetSetting(setting.field, DefaultSettings())),
                                       kKeyframed);
        case SettingKind::FilmRate:
            return g_param_spec_double(n, k, b, setting.least, setting.most, std::stod(setting.defaultText),
                                       kKeyframed);
        case SettingKind::Seed:
            return g_param_spec_uint(n, k, b, static_cast<guint>(setting.least), static_cast<guint>(setting.most),
                                     DefaultSettings().seed, kAnyState);
        case SettingKind::ToneColour:
            return g_param_spec_uint(n, k, b, 0, 0xFFFFFF, DefaultToneColour(), kAnyState);
        case SettingKind::Advance:
            return g_param_spec_boolean(n, k, b, FALSE, kAnyState);
        case SettingKind::Look:
        case SettingKind::SetCommand:
        case SettingKind::Tone:
        case SettingKind::Scale:
            return g_param_spec_string(n, k, b, setting.defaultText.c_str(), kAnyState);
        case SettingKind::Flag:
        case SettingKind::SpeckSheet:
        case SettingKind::Cells:
        case SettingKind::Rate:
        case SettingKind::TimeUnit:
            break;
    }
    return nullptr;
}

}  // namespace

const std::vector<const Setting*>& PropertyRows() {
    static const std::vector<const Setting*> rows = [] {
        std::vector<const Setting*> made;
        for (const Setting& setting : frontend::SettingTable()) {
            if ((setting.hosts & frontend::kElementHost) != 0) made.push_back(&setting);
        }
        return made;
    }();
    return rows;
}

void InstallProperties(GObjectClass* elementClass) {
    for (guint id = 1; id <= PropertyRows().size(); ++id) {
        GParamSpec* property = PropertyOf(RowOf(id));
        if (property == nullptr) g_error("the GStreamer element takes a setting of a kind it has no property for");
        g_object_class_install_property(elementClass, id, property);
    }
}

Properties::Properties()
    : texts_(PropertyRows().size() + 1), toneColour_(DefaultToneColour()),
      filmRate_(std::stod(frontend::FindSetting("film-rate")->defaultText)) {
    for (guint id = 1; id <= PropertyRows().size(); ++id) texts_[id] = RowOf(id).defaultText;
    chosen_.Take(*frontend::FindSetting(frontend::kLookChoice), std::string(frontend::kDefaultLook));
}

std::string Properties::Set(guint id, const GValue* value) {
    const Setting* row = FindRow(id);
    if (row == nullptr) return "no such property";
    const std::lock_guard lock(mutex_);
    switch (row->kind) {
        case SettingKind::SetValue:
            chosen_.Take(*row, static_cast<int32_t>(g_value_get_int(value)));
            break;
        case SettingKind::Decimal:
            chosen_.Take(*row, g_value_get_double(value));
            break;
        case SettingKind::Seed:
            chosen_.Take(*row, static_cast<uint32_t>(g_value_get_uint(value)));
            break;
        case SettingKind::FilmRate:
            filmRate_ = g_value_get_double(value);
            return {};  // only says which film frame a time shows
        case SettingKind::Advance:
            everyUpdate_ = g_value_get_boolean(value) != FALSE;
            return {};
        case SettingKind::ToneColour:
            toneColour_ = g_value_get_uint(value);
            break;
        default: {
            const char* given = g_value_get_string(value);
            const std::string_view text = given != nullptr ? given : "";
            const bool fromColour = row->kind == SettingKind::Tone && text == frontend::kToneFromColour;
            if ((text.empty() && row->fromLook) || fromColour) {
                frontend::Forget(chosen_, row->name);
            } else if (const auto problem = frontend::Choose(chosen_, row->name, text)) {
                return *problem;
            }
            texts_[id] = text;
        }
    }
    changed_ = true;
    return {};
}

frontend::EffectSettings Properties::SettingsLocked() const {
    // The tone of the tone colour, where the tone says so.
    frontend::Choices choices = chosen_;
    const guint tone = IdOf("tone");
    if (texts_[tone] == frontend::kToneFromColour) choices.Take(RowOf(tone), frontend::ToneOfColour(toneColour_));
    frontend::EffectSettings settings = frontend::Resolve(choices);
    settings.everyDraw = false;  // the element makes its own ticks
    return settings;
}

void Properties::Get(guint id, GValue* value) const {
    const Setting* row = FindRow(id);
    if (row == nullptr) return;
    const std::lock_guard lock(mutex_);
    switch (row->kind) {
        case SettingKind::SetValue:
            g_value_set_int(value, std::get<int32_t>(frontend::GetSetting(row->field, SettingsLocked())));
            break;
        case SettingKind::Decimal:
            g_value_set_double(value, std::get<double>(frontend::GetSetting(row->field, SettingsLocked())));
            break;
        case SettingKind::Seed:
            g_value_set_uint(value, SettingsLocked().seed);
            break;
        case SettingKind::FilmRate:
            g_value_set_double(value, filmRate_);
            break;
        case SettingKind::Advance:
            g_value_set_boolean(value, everyUpdate_ ? TRUE : FALSE);
            break;
        case SettingKind::ToneColour:
            g_value_set_uint(value, toneColour_);
            break;
        default:
            g_value_set_string(value, texts_[id].c_str());
    }
}

frontend::EffectSettings Properties::TakeSettings(bool& changed) {
    const std::lock_guard lock(mutex_);
    changed = changed_;
    changed_ = false;
    return SettingsLocked();
}

double Properties::FilmRate() const {
    const std::lock_guard lock(mutex_);
    return filmRate_;
}

bool Properties::EveryUpdate() const {
    const std::lock_guard lock(mutex_);
    return everyUpdate_;
}

}  // namespace nitrate::gstreamer
