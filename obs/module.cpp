// The OBS Studio module: it registers the Old Film filter.
#include <obs-module.h>

#include "obs/filter_rows.h"
#include "obs/filter_source.h"

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("nitrate", "en-US")

MODULE_EXPORT const char* obs_module_description(void) {
    return "Old, worn motion-picture film: weave, grain, flicker, specks and drifting scratches.";
}

bool obs_module_load(void) {
    obs_register_source(&nitrate::obs_film::FilmFilterInfo());
    return true;
}
