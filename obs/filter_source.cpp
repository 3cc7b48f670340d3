#include "obs/filter_source.h"

#include <obs-module.h>

#include <sstream>
#include <string>

#include "frontend/settings/looks.h"
#include "frontend/settings/setting_table.h"
#include "obs/film_filter.h"
#include "obs/filter_rows.h"
#include "obs/obs_values.h"

namespace nitrate::obs_film {

namespace {

using frontend::Setting;
using frontend::SettingKind;

const char* Text(const std::string& key) { return obs_module_text(key.c_str()); }

// Picking a look in the properties puts its values on the sliders, once:
// OBS calls this again as it shows the properties.
bool LookPicked(obs_properties_t*, obs_property_t*, obs_data_t* settings) {
    const std::optional<frontend::Look> look = frontend::FindLook(obs_data_get_string(settings, frontend::kLookChoice));
    if (!look || obs_data_get_string(settings, kSlidersLook) == std::string(look->name)) return false;
    PutLook(settings, *look);
    return true;
}

obs_property_t* AddProperty(obs_properties_t* properties, const Setting& row) {
    const char* name = row.name.c_str();
    const char* label = Text(row.name);
    switch (row.kind) {
        case SettingKind::Look: {
            obs_property_t* list =
                obs_properties_add_list(properties, name, label, OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
            for (const frontend::Look& look : frontend::Looks()) obs_property_list_add_string(list, look.name, look.name);
            obs_property_set_modified_callback(list, LookPicked);
            return list;
        }
        case SettingKind::Tone: {
            obs_property_t* list =
                obs_properties_add_list(properties, name, label, OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
            for (const std::string& tone : ToneItems()) obs_property_list_add_string(list, tone.c_str(), tone.c_str());
            return list;
        }
        case SettingKind::Scale: {
            // Any scale may be typed; the list offers the usual ones.
            obs_property_t* list =
                obs_properties_add_list(properties, name, label, OBS_COMBO_TYPE_EDITABLE, OBS_COMBO_FORMAT_STRING);
            std::istringstream items(row.suggested);
            for (std::string item; std::getline(items, item, '\t');) {
                obs_property_list_add_string(list, item.c_str(), item.c_str());
            }
            return list;
        }
        case SettingKind::SetValue:
            return obs_properties_add_int_slider(properties, name, label, static_cast<int>(row.usefulLeast),
                                                 static_cast<int>(row.usefulMost), 1);
        case SettingKind::Decimal:
            return obs_properties_add_float_slider(properties, name, label, row.usefulLeast, row.usefulMost, 0.01);
        case SettingKind::FilmRate:
            return obs_properties_add_float_slider(properties, name, label, row.usefulLeast, row.usefulMost, 0.001);
        case SettingKind::Seed:
            // A spin box takes what fits OBS's integers; a script may set any seed.
            return obs_properties_add_int(properties, name, label, static_cast<int>(row.least), INT32_MAX, 1);
        case SettingKind::Cells:
            return obs_properties_add_int(properties, name, label, static_cast<int>(row.least),
                                          static_cast<int>(row.most), 1);
        case SettingKind::ToneColour:
            return obs_properties_add_color(properties, name, label);
        case SettingKind::SpeckSheet:
            return obs_properties_add_path(properties, name, label, OBS_PATH_FILE, "PNG (*.png)", nullptr);
        default:
            return nullptr;  // a kind the filter does not show
    }
}

obs_properties_t* Properties(void*) {
    obs_properties_t* properties = obs_properties_create();
    for (const Setting* row : FilterRows()) {
        if (obs_property_t* property = AddProperty(properties, *row)) {
            obs_property_set_long_description(property, Text(row->name + ".help"));
        }
    }
    return properties;
}

obs_source_info MakeInfo() {
    obs_source_info info{};
    info.id = kFilterId;
    info.type = OBS_SOURCE_TYPE_FILTER;
    info.output_flags = OBS_SOURCE_VIDEO;
    info.get_name = [](void*) { return obs_module_text(kFilterName); };
    info.create = [](obs_data_t* settings, obs_source_t* source) -> void* {
        try {
            return new FilmFilter(settings, source);
        } catch (...) {
            return nullptr;  // OBS then leaves the filter out
        }
    };
    info.destroy = [](void* data) { delete static_cast<FilmFilter*>(data); };
    info.update = [](void* data, obs_data_t* settings) {
        try {
            static_cast<FilmFilter*>(data)->Update(settings);
        } catch (...) {
            // Memory ran out: the settings in force stay.
        }
    };
    info.get_defaults = FilmFilterDefaults;
    info.get_properties = Properties;
    info.video_render = [](void* data, gs_effect_t*) { static_cast<FilmFilter*>(data)->Render(); };
    return info;
}

}  // namespace

const obs_source_info& FilmFilterInfo() {
    static const obs_source_info info = MakeInfo();
    return info;
}

void FilmFilterDefaults(obs_data* settings) {
    const frontend::Look look = *frontend::FindLook(frontend::kDefaultLook);
    obs_data_set_default_string(settings, frontend::kLookChoice, look.name);
    obs_data_set_default_string(settings, kSlidersLook, look.name);
    for (const Setting* row : FilterRows()) {
        // No sheet of the user's at first: the built-in one, and one cell.
        const std::string cells = std::to_string(static_cast<int>(row->least));
        const std::string text = row->kind == SettingKind::Cells ? cells : LookText(look, *row).value_or(row->defaultText);
        PutText(settings, *row, text, true);
    }
}

}  // namespace nitrate::obs_film
