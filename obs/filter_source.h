#pragma once

struct obs_data;
struct obs_source_info;

namespace nitrate::obs_film {

// The filter as OBS registers it.
const obs_source_info& FilmFilterInfo();
// Its defaults: the default look's values on the sliders.
void FilmFilterDefaults(obs_data* settings);

}  // namespace nitrate::obs_film
