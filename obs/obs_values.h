#pragma once

#include <optional>
#include <string>

#include "frontend/settings/looks.h"
#include "frontend/settings/setting_table.h"

struct obs_data;

namespace nitrate::obs_film {

// The key under which the filter's settings keep the look whose values are
// on the sliders: a look picked since is put on them.
inline constexpr const char* kSlidersLook = "look-on-sliders";

// A row's value in OBS's settings as the text its row reads, whatever type
// a script gave it: a string as it is, a number in plain decimal (a tone
// colour's 0xAABBGGRR as RRGGBB); nothing where it is of no such type.
std::optional<std::string> TextOf(obs_data* settings, const frontend::Setting& row);
// Puts the text of a row's value into OBS's settings, as its property
// holds it, or as its default.
void PutText(obs_data* settings, const frontend::Setting& row, const std::string& text, bool asDefault = false);
// Puts each value the look gives on its property, and the look as the one
// on the sliders.
void PutLook(obs_data* settings, const frontend::Look& look);
// The look's text for a row it gives, as the filter's properties hold it.
std::optional<std::string> LookText(const frontend::Look& look, const frontend::Setting& row);

}  // namespace nitrate::obs_film
