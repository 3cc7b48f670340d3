#pragma once

#include <string>
#include <vector>

#include "frontend/settings/setting_table.h"

namespace nitrate::obs_film {

// The filter's id, and its name as OBS lists it (the locale's kFilterName).
inline constexpr const char* kFilterId = "nitrate_old_film";
inline constexpr const char* kFilterName = "OldFilm";
inline constexpr const char* kFilterTitle = "Old Film (nitrate)";
// The filter's list of tones: the named ones and the tone colour's.
std::vector<std::string> ToneItems();

// The rows of the setting table the filter shows, in table order. Each is
// a property under its row's name, labelled and explained from the row
// through the locale: "NAME" and "NAME.help".
std::vector<const frontend::Setting*> FilterRows();
// The page's label where the row has one, else its name as a video host
// shows it, with a capital: "Film rate".
std::string Label(const frontend::Setting& setting);
// Its help: the row's as a host whose controls end at its useful range
// says it, with a capital and a full stop.
std::string Help(const frontend::Setting& setting);

// How the filter's properties show a row: a list (one a user may type
// into), a slider, a number field, a colour or a file, with its range and
// step or its items.
struct PropertyShape {
    enum Type { kList, kEditableList, kIntSlider, kFloatSlider, kNumber, kColour, kFile } type = kList;
    double least = 0, most = 0, step = 1;
    std::vector<std::string> items;
};
PropertyShape ShapeOf(const frontend::Setting& setting);

// The locale file, en-US.ini: the filter's name and each row's label and help.
std::string LocaleFile();
// The properties as docs/obs.md lists them.
std::string PropertiesMarkdown();

}  // namespace nitrate::obs_film
