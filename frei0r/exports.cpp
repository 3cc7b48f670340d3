// The frei0r 1.2 filter: nine C functions, each a thin wrapper around the
// instance. Nothing is kept outside the instances, and no exception leaves
// a function: a host sees only values and frames.
// The header declares the C interface without a linkage block of its own.
extern "C" {
#include <frei0r.h>
}

#include <new>

#include "frei0r/filter_instance.h"

using nitrate::frei0r::FilterInstance;
using nitrate::frei0r::InfoOf;
using nitrate::frei0r::Kind;

#define NITRATE_FREI0R_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FilterInstance* AsFilter(f0r_instance_t instance) { return static_cast<FilterInstance*>(instance); }

bool Known(int index) { return index >= 0 && index < nitrate::frei0r::ParameterCount(); }

}  // namespace

NITRATE_FREI0R_EXPORT int f0r_init() { return 1; }

NITRATE_FREI0R_EXPORT void f0r_deinit() {}

NITRATE_FREI0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    info->name = "nitrate";
    info->author = "nitrate";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = NITRATE_VERSION_MAJOR;
    info->minor_version = NITRATE_VERSION_MINOR;
    info->num_params = nitrate::frei0r::ParameterCount();
    info->explanation = nitrate::frei0r::kFilterExplanation;
}

NITRATE_FREI0R_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int index) {
    if (!Known(index)) return;
    const auto& parameter = InfoOf(index);
    info->name = parameter.name;
    info->type = parameter.kind == Kind::Bool     ? F0R_PARAM_BOOL
                 : parameter.kind == Kind::Double ? F0R_PARAM_DOUBLE
                 : parameter.kind == Kind::Colour ? F0R_PARAM_COLOR
                                                  : F0R_PARAM_STRING;
    info->explanation = parameter.explanation;
}

NITRATE_FREI0R_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
    try {
        return new FilterInstance(width, height);
    } catch (...) {
        return nullptr;  // not even the instance's own few bytes could be had
    }
}

NITRATE_FREI0R_EXPORT void f0r_destruct(f0r_instance_t instance) { delete AsFilter(instance); }

NITRATE_FREI0R_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
    if (instance == nullptr || param == nullptr || !Known(index)) return;
    try {
        FilterInstance& filter = *AsFilter(instance);
        switch (InfoOf(index).kind) {
            case Kind::Bool:
                filter.SetBool(index, *static_cast<f0r_param_bool*>(param));
                break;
            case Kind::Double:
                filter.SetDouble(index, *static_cast<f0r_param_double*>(param));
                break;
            case Kind::String:
                filter.SetString(index, *static_cast<f0r_param_string*>(param));
                break;
            case Kind::Colour: {
                const auto* colour = static_cast<const f0r_param_color*>(param);
                filter.SetColour(index, colour->r, colour->g, colour->b);
                break;
            }
        }
    } catch (...) {
        // Out of memory for a string: the parameter keeps its value.
    }
}

NITRATE_FREI0R_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
    if (instance == nullptr || param == nullptr || !Known(index)) return;
    const FilterInstance& filter = *AsFilter(instance);
    if (InfoOf(index).kind == Kind::String) {
        // The instance owns the text; it stays valid until the parameter changes.
        *static_cast<f0r_param_string*>(param) = const_cast<char*>(filter.GetString(index));
    } else if (InfoOf(index).kind == Kind::Colour) {
        auto* colour = static_cast<f0r_param_color*>(param);
        filter.GetColour(index, colour->r, colour->g, colour->b);
    } else {
        *static_cast<double*>(param) = filter.GetNumber(index);
    }
}

NITRATE_FREI0R_EXPORT void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe,
                                      uint32_t* outframe) {
    if (instance == nullptr || inframe == nullptr || outframe == nullptr) return;
    AsFilter(instance)->Update(time, inframe, outframe);  // catches what it throws
}
