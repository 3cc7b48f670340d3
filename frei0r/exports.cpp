// The frei0r 1.2 filter: nine C functions, each a thin wrapper around the
// instance. Nothing is kept outside the instances, and no exception leaves
// a function: a host sees only values and frames.
// The header declares the C interface without a linkage block of its own.
extern "C" {
#include <frei0r.h>
}

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "frei0r/filter_instance.h"

using nitrate::frei0r::FilterInstance;
using nitrate::frei0r::InfoOf;
using nitrate::frei0r::Kind;

#define NITRATE_FREI0R_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FilterInstance* AsFilter(f0r_instance_t instance) { return static_cast<FilterInstance*>(instance); }

bool Known(int index) { return index >= 0 && index < nitrate::frei0r::ParameterCount(); }

// Copies `size` bytes from `from` without touching memory this process may
// not read: true where it could read them all, false where it could not,
// nothing where it cannot tell (a system that refuses the call).
std::optional<bool> ReadSafely(const void* from, void* to, size_t size) {
    iovec local{to, size}, remote{const_cast<void*>(from), size};
    if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size)) return true;
    if (errno == EFAULT || errno == 0) return false;
    return std::nullopt;
}

// The longest text a string parameter takes (a set command, say, is far
// shorter); a longer one is not read as a text.
constexpr size_t kLongestText = 4096;

// The text at `at`, read page by page up to its end, where it is readable
// and ends within kLongestText bytes.
std::optional<std::string> TextAt(const char* at) {
    char text[kLongestText];
    for (size_t length = 0; length < kLongestText;) {
        const size_t toPage = 4096 - reinterpret_cast<uintptr_t>(at + length) % 4096;
        const size_t step = std::min(toPage, kLongestText - length);
        if (ReadSafely(at + length, text + length, step) != true) return std::nullopt;
        if (const void* end = std::memchr(text + length, '\0', step)) {
            return std::string(text, static_cast<size_t>(static_cast<const char*>(end) - text));
        }
        length += step;
    }
    return std::nullopt;
}

// The texts a host may mean by a string parameter's `param`, frei0r's form
// first: a pointer to the text's pointer. GStreamer's frei0r bridge, once a
// filter runs, passes the text itself, which comes second. Only what can be
// read is read.
std::vector<std::string> TextsOf(const void* param) {
    const char* pointer = nullptr;
    const std::optional<bool> readable = ReadSafely(param, &pointer, sizeof pointer);
    if (!readable) {
        // No way to tell: frei0r's form.
        pointer = *static_cast<const f0r_param_string*>(param);
        return {pointer != nullptr ? pointer : ""};
    }
    std::vector<std::string> texts;
    if (*readable && pointer != nullptr) {
        if (auto text = TextAt(pointer)) texts.push_back(std::move(*text));
    }
    if (auto text = TextAt(static_cast<const char*>(param))) texts.push_back(std::move(*text));
    return texts;
}

// The text to set: the first the parameter takes, or frei0r's form, which
// the parameter then refuses as any text it does not take.
void SetText(FilterInstance& filter, int index, const void* param) {
    const std::vector<std::string> texts = TextsOf(param);
    if (texts.empty()) return;
    for (const std::string& text : texts) {
        if (filter.Takes(index, text)) return filter.SetString(index, text.c_str());
    }
    filter.SetString(index, texts.front().c_str());
}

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
                SetText(filter, index, param);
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
