/*
 * Carries setting values between OBS's typed store and the text that the setting table's rows use.
 * TextOf chooses by the type OBS holds, PutText by the row's kind. PutLook asks LookText for each
 * filter row's text, stores it through PutText and then records the look's name. Colours swap
 * their red and blue bytes in both directions.
 */
#include "obs/obs_values.h"

#include <obs-data.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

#include "frontend/settings/checks.h"
#include "frontend/settings/setting_kinds.h"
#include "frontend/settings/settings.h"
#include "frontend/settings/tone.h"
#include "obs/filter_rows.h"

namespace nitrate::obs_film {

namespace {

using frontend::SettingKind;

// Looking an item up by name takes a reference, and this gives it back on every return path. OBS
// wants the address of the pointer, which the by-value parameter provides.
struct ItemRelease {
    void operator()(obs_data_item_t* item) const { obs_data_item_release(&item); }
};

// OBS keeps a colour as 0xAABBGGRR.
std::string ColourText(long long colour) {
    // A number that does not fit 32 bits stays decimal, since masking it would pass it off as some
    // other colour.
    if (colour < 0 || colour > 0xFFFFFFFFll) return std::to_string(colour);
    // Six digits and the terminator. 0xFF336699 has red 99 in its low byte and becomes "996633";
    // the alpha is dropped.
    char text[7];
    std::snprintf(text, sizeof text, "%02X%02X%02X", static_cast<unsigned>(colour & 0xFF),
                  static_cast<unsigned>((colour >> 8) & 0xFF), static_cast<unsigned>((colour >> 16) & 0xFF));
    return text;
}

// A look's tone name that is not in this list is taken as the text of a colour, as LookText relies
// on.
bool IsNamedTone(const std::string& name) {
    return std::find(std::begin(frontend::kNamedTones), std::end(frontend::kNamedTones), name) !=
           std::end(frontend::kNamedTones);
}

}  // namespace

std::optional<std::string> TextOf(obs_data* settings, const frontend::Setting& row) {
    const std::unique_ptr<obs_data_item_t, ItemRelease> item(obs_data_item_byname(settings, row.name.c_str()));
    // A setting OBS does not hold gives nothing, as does one of another type, such as a boolean,
    // further down.
    if (!item) return std::nullopt;
    obs_data_item_t* held = item.get();
    switch (obs_data_item_gettype(held)) {
        case OBS_DATA_STRING:
            return std::string(obs_data_item_get_string(held));
        case OBS_DATA_NUMBER:
            if (obs_data_item_numtype(held) == OBS_DATA_NUM_INT) {
                const long long number = obs_data_item_get_int(held);
                return row.kind == SettingKind::ToneColour ? ColourText(number) : std::to_string(number);
            }
            return frontend::PlainDecimal(obs_data_item_get_double(held));
        default:
            return std::nullopt;
    }
}

// The text must already be valid for the row's kind: std::stoll, std::stod and std::stoul throw on
// text that is no number.
void PutText(obs_data* settings, const frontend::Setting& row, const std::string& text, bool asDefault) {
    const char* name = row.name.c_str();
    const auto putInt = [&](long long value) {
        asDefault ? obs_data_set_default_int(settings, name, value) : obs_data_set_int(settings, name, value);
    };
    switch (row.kind) {
        case SettingKind::SetValue:
        case SettingKind::Seed:
        case SettingKind::Cells:
            return putInt(std::stoll(text));
        case SettingKind::Decimal:
        case SettingKind::FilmRate:
            asDefault ? obs_data_set_default_double(settings, name, std::stod(text))
                      : obs_data_set_double(settings, name, std::stod(text));
            return;
        case SettingKind::ToneColour: {
            const unsigned long colour = std::stoul(text, nullptr, 16);
            // Undoes ColourText with the alpha set to opaque: "996633" is stored as 0xFF336699.
            return putInt(0xFF000000ll | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF));
        }
        default:
            asDefault ? obs_data_set_default_string(settings, name, text.c_str())
                      : obs_data_set_string(settings, name, text.c_str());
            return;
    }
}

std::optional<std::string> LookText(const frontend::Look& look, const frontend::Setting& row) {
    const std::string& tone = look.tone.name;
    // The look has a single tone, shared by two rows. A named tone goes on the tone row and leaves
    // the colour row without text; a colour puts kToneFromColour on the tone row and its digits on
    // the colour row.
    if (row.kind == SettingKind::Tone) return IsNamedTone(tone) ? tone : std::string(frontend::kToneFromColour);
    if (row.kind == SettingKind::ToneColour) return IsNamedTone(tone) ? std::nullopt : std::optional(tone);
    if (!row.fromLook) return std::nullopt;
    return frontend::WriteSetting(row, frontend::GetSetting(row.field, frontend::SettingsForLook(look)));
}

void PutLook(obs_data* settings, const frontend::Look& look) {
    for (const frontend::Setting* row : FilterRows()) {
        // Rows the look gives no text for keep the value the settings already hold, such as the
        // colour when the look's tone is a named one.
        if (const auto text = LookText(look, *row)) PutText(settings, *row, *text);
    }
    obs_data_set_string(settings, kSlidersLook, look.name);
}

}  // namespace nitrate::obs_film
