#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frei0r/filter_instance.h"
#include "frontend/settings/looks.h"
#include "frontend/settings/setting_table.h"

namespace nitrate::frei0r {

// The filter's name in an editor's list of filters.
inline constexpr const char* kEditorTitle = "Old Film (nitrate)";

// One parameter as a video editor's panel shows it, made from the filter's
// parameter list and the setting table, for the descriptions our build
// writes for Kdenlive and Shotcut.
struct EditorParameter {
    int index = 0;                               // its place in the filter's list
    const ParameterInfo* info = nullptr;         // its name and kind as hosts see them
    const frontend::Setting* setting = nullptr;  // its row of the setting table
    std::string label;                 // "Film rate"
    std::string help;                  // the tooltip
    // The panels set the film rate and the time unit once for the clip: no
    // keyframes.
    bool perClip = false;
    // A number is shown as the filter's 0 to 1 times `factor`, from
    // `minimum` up, with `decimals` places.
    double factor = 1.0;
    double minimum = 0.0;
    int decimals = 0;
    double filterDefault = 0.0;  // the number a fresh filter holds, 0 to 1
    // The value a fresh filter holds, as the panel shows it: a shown number,
    // "0" or "1", "#rrggbb" or the text.
    std::string defaultText;
};

// Every parameter, in the filter's order.
std::vector<EditorParameter> EditorParameters();

// Whether a number follows the look where it is not given, and the number
// it then holds under `look`, 0 to 1.
bool FollowsTheLook(const EditorParameter& parameter);
double LookNumber(const EditorParameter& parameter, const frontend::Look& look);

// The parameters as a Markdown table for the filter's documentation, in
// the filter's order: place, name, kind, the value a fresh filter holds and
// the explanation, as hosts show them.
std::string ParameterTableMarkdown();

// The items with `separator` between them.
std::string Joined(const std::vector<std::string>& items, std::string_view separator);
// Text within an XML attribute or element.
std::string XmlEscaped(std::string_view text);
// A QML string literal, quotes included.
std::string QmlQuoted(std::string_view text);
// A number as short as it reads exactly: 0.35, 4294967295.
std::string NumberText(double value);
// The first letter in capitals: "Film rate".
std::string Capitalised(std::string_view text);

// Writes `text` to `path`; says why on standard error where it cannot.
bool WriteDescriptionFile(const std::string& path, const std::string& text);

}  // namespace nitrate::frei0r
