// The OBS filter's properties and settings as libobs holds them, outside a
// running OBS: each row's property with its row's range, picking a look in
// the properties puts its values on the sliders once, and values go in and
// out of OBS's settings as the rows read them.
#include <gtest/gtest.h>
#include <obs.h>

#include <string>

#include "frontend/settings/looks.h"
#include "frontend/settings/setting_kinds.h"
#include "frontend/settings/settings.h"
#include "obs/filter_rows.h"
#include "obs/filter_source.h"
#include "obs/obs_values.h"

// What the module's locale gives, here the key itself (the module defines
// these with its locale file).
extern "C" const char* obs_module_text(const char* key) { return key; }
extern "C" obs_module_t* obs_current_module(void) { return nullptr; }

namespace nitrate::obs_film {
namespace {

struct Settings {
    obs_data_t* data = obs_data_create();
    Settings() { FilmFilterDefaults(data); }
    ~Settings() { obs_data_release(data); }
};

struct Properties {
    obs_properties_t* properties = FilmFilterInfo().get_properties(nullptr);
    ~Properties() { obs_properties_destroy(properties); }
    obs_property_t* Get(const std::string& name) const { return obs_properties_get(properties, name.c_str()); }
};

TEST(ObsProperties, EachRowIsAPropertyWithItsRangeAndHelp) {
    const Properties shown;
    for (const frontend::Setting* row : FilterRows()) {
        obs_property_t* property = shown.Get(row->name);
        ASSERT_NE(property, nullptr) << row->name;
        EXPECT_EQ(obs_property_description(property), row->name);
        EXPECT_EQ(obs_property_long_description(property), row->name + ".help");
        const PropertyShape shape = ShapeOf(*row);
        if (shape.type == PropertyShape::kIntSlider || shape.type == PropertyShape::kNumber) {
            EXPECT_EQ(obs_property_int_min(property), static_cast<int>(shape.least)) << row->name;
            EXPECT_EQ(obs_property_int_max(property), static_cast<int>(shape.most)) << row->name;
        } else if (shape.type == PropertyShape::kList || shape.type == PropertyShape::kEditableList) {
            EXPECT_EQ(obs_property_list_item_count(property), shape.items.size()) << row->name;
        }
    }
    EXPECT_EQ(obs_property_int_max(shown.Get("weave")), 10);
    EXPECT_EQ(obs_property_list_item_count(shown.Get("look")), frontend::Looks().size());
}

TEST(ObsProperties, PickingALookPutsItsValuesOnTheSlidersOnce) {
    const Properties shown;
    const Settings settings;
    obs_property_t* look = shown.Get(frontend::kLookChoice);
    // OBS calls the callback as it shows the properties: the look is the
    // one on the sliders, and a value tuned stays.
    obs_data_set_int(settings.data, "weave", 7);
    EXPECT_FALSE(obs_property_modified(look, settings.data));
    EXPECT_EQ(obs_data_get_int(settings.data, "weave"), 7);
    for (const char* name : {"worn", "ancient"}) {
        const frontend::Look picked = *frontend::FindLook(name);
        obs_data_set_string(settings.data, frontend::kLookChoice, name);
        EXPECT_TRUE(obs_property_modified(look, settings.data)) << name;
        const frontend::EffectSettings values = frontend::SettingsForLook(picked);
        for (const char* value : {"weave", "grain", "flicker", "scratches", "specks"}) {
            EXPECT_EQ(obs_data_get_int(settings.data, value),
                      std::get<int32_t>(frontend::GetSetting(frontend::FindSetting(value)->field, values)))
                << name << " " << value;
        }
        EXPECT_DOUBLE_EQ(obs_data_get_double(settings.data, "vignette"), picked.vignette) << name;
        obs_data_set_int(settings.data, "grain", 1);
        EXPECT_FALSE(obs_property_modified(look, settings.data)) << name << " again";
        EXPECT_EQ(obs_data_get_int(settings.data, "grain"), 1) << name;
    }
    // Worn's tone is a colour: the tone colour's, with that colour.
    obs_data_set_string(settings.data, frontend::kLookChoice, "worn");
    obs_property_modified(look, settings.data);
    EXPECT_STREQ(obs_data_get_string(settings.data, "tone"), "colour");
    EXPECT_EQ(obs_data_get_int(settings.data, "tone-colour"), 0xFF7C8E9C);  // 9C8E7C as OBS keeps it
}

TEST(ObsValues, ReadAsTheirRowsReadThemWhateverTypeAScriptSends) {
    const Settings settings;
    const auto text = [&](const char* name) { return TextOf(settings.data, *frontend::FindSetting(name)); };
    EXPECT_EQ(text("weave"), "3");
    EXPECT_EQ(text("vignette"), "0.35");
    EXPECT_EQ(text("tone-colour"), "A3865F");
    EXPECT_EQ(text("scale"), "auto");
    obs_data_set_double(settings.data, "weave", 2.5);
    EXPECT_EQ(text("weave"), "2.5");  // which the weave's row refuses
    obs_data_set_int(settings.data, "scale", 2);
    EXPECT_EQ(text("scale"), "2");
    obs_data_set_bool(settings.data, "seed", true);
    EXPECT_EQ(text("seed"), std::nullopt);
    obs_data_set_int(settings.data, "tone-colour", -5);
    EXPECT_EQ(text("tone-colour"), "-5");
    for (const char* row : {"weave", "vignette", "tone-colour", "scale", "seed", "film-rate", "cells"}) {
        const frontend::Setting& setting = *frontend::FindSetting(row);
        for (const char* value : {"3", "0.25", "336699", "1.5", "4000000000", "23.976", "64"}) {
            if (!frontend::ReadSetting(setting, value)) continue;
            PutText(settings.data, setting, value);
            EXPECT_EQ(TextOf(settings.data, setting), value) << row;
        }
    }
}

}  // namespace
}  // namespace nitrate::obs_film
