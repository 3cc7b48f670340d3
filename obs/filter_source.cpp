/*
 * Describes the filter to OBS: its callbacks, its defaults and its properties page. MakeInfo fills
 * a table of plain functions that make a FilmFilter, pass OBS's calls to it and delete it. The
 * page has one property for each filter row, kept in the settings under the row's name, and
 * FilmFilterDefaults gives the same names their first values. kSlidersLook in the settings
 * remembers which look the sliders already carry.
 */
#include "obs/filter_source.h"

#include <obs-module.h>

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

// OBS returns the key itself when the locale has no such line, so the result may point into key,
// which must then live as long as the result is used.
const char* Text(const std::string& key) { return obs_module_text(key.c_str()); }

// Picking a look in the properties puts its values on the sliders, once:
// OBS calls this again as it shows the properties.
bool LookPicked(obs_properties_t*, obs_property_t*, obs_data_t* settings) {
    const std::optional<frontend::Look> look = frontend::FindLook(obs_data_get_string(settings, frontend::kLookChoice));
    // An unknown look, or one already on the sliders, changes nothing, so sliders moved since then
    // stay where the user left them. Returning true has OBS refresh the page with the new values.
    if (!look || obs_data_get_string(settings, kSlidersLook) == std::string(look->name)) return false;
    PutLook(settings, *look);
    return true;
}

obs_property_t* AddProperty(obs_properties_t* properties, const Setting& row) {
    const char* name = row.name.c_str();
    const char* label = Text(row.name);
    const PropertyShape shape = ShapeOf(row);
    const auto addList = [&](obs_combo_type type) {
        obs_property_t* list = obs_properties_add_list(properties, name, label, type, OBS_COMBO_FORMAT_STRING);
        for (const std::string& item : shape.items) obs_property_list_add_string(list, item.c_str(), item.c_str());
        // Only the look has a callback, since picking it is what moves other properties.
        if (row.kind == SettingKind::Look) obs_property_set_modified_callback(list, LookPicked);
        return list;
    };
    const auto whole = [](double value) { return static_cast<int>(value); };
    switch (shape.type) {
        case PropertyShape::kList:
            return addList(OBS_COMBO_TYPE_LIST);
        case PropertyShape::kEditableList:
            return addList(OBS_COMBO_TYPE_EDITABLE);
        case PropertyShape::kIntSlider:
            return obs_properties_add_int_slider(properties, name, label, whole(shape.least), whole(shape.most),
                                                 whole(shape.step));
        case PropertyShape::kFloatSlider:
            return obs_properties_add_float_slider(properties, name, label, shape.least, shape.most, shape.step);
        case PropertyShape::kNumber:
            return obs_properties_add_int(properties, name, label, whole(shape.least), whole(shape.most),
                                          whole(shape.step));
        case PropertyShape::kColour:
            return obs_properties_add_color(properties, name, label);
        case PropertyShape::kFile:
            return obs_properties_add_path(properties, name, label, OBS_PATH_FILE, "PNG (*.png)", nullptr);
    }
    // Reached only by a type outside the enum. The switch has no default, so a compiler can warn
    // when a new type isn't handled.
    return nullptr;
}

obs_properties_t* Properties(void*) {
    obs_properties_t* properties = obs_properties_create();
    for (const Setting* row : FilterRows()) {
        // The temporary key lives until the end of this statement, which covers the call that uses
        // the text.
        obs_property_set_long_description(AddProperty(properties, *row), Text(row->name + ".help"));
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
        // OBS calls these functions from C, and an exception must not pass through it, so create
        // and update each stop it here.
        try {
            return new FilmFilter(settings, source);
        } catch (...) {
            return nullptr;  // OBS then leaves the filter out
        }
    };
    // OBS hands back the pointer that create returned, so this delete matches its new.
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
    // Made at the first call and kept until the program ends, so the reference stays valid.
    static const obs_source_info info = MakeInfo();
    return info;
}

// Serves both OBS and the filter's constructor, so the values a fresh filter starts from are the
// defaults OBS shows.
void FilmFilterDefaults(obs_data* settings) {
    const frontend::Look look = *frontend::FindLook(frontend::kDefaultLook);
    obs_data_set_default_string(settings, frontend::kLookChoice, look.name);
    // With the default look marked as already on the sliders, neither Update nor LookPicked puts
    // it there again for a fresh filter.
    obs_data_set_default_string(settings, kSlidersLook, look.name);
    for (const Setting* row : FilterRows()) {
        // No sheet of the user's at first: the built-in one, and one cell.
        const std::string cells = std::to_string(static_cast<int>(row->least));
        // Cells take the row's least value; any other row takes the look's value where the look
        // has one, and its own default text where it has none.
        const std::string text = row->kind == SettingKind::Cells ? cells : LookText(look, *row).value_or(row->defaultText);
        PutText(settings, *row, text, true);
    }
}

}  // namespace nitrate::obs_film
