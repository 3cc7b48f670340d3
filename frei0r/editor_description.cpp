/*
 * Builds a description of each filter parameter by pairing its entry in the filter's list with its
 * setting row and reading the default from a newly made filter instance. The Markdown table comes
 * from those same descriptions, while the look functions answer questions about one description at
 * a time. Numbers stay on the filter's 0 to 1 scale until a factor turns them into panel units.
 * The remaining functions are stateless text helpers, and a file writer that reports success.
 */
#include "frei0r/editor_description.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "frontend/settings/setting_kinds.h"
#include "frontend/settings/settings.h"

namespace nitrate::frei0r {

namespace {

using frontend::SettingKind;

// The buffer fits exactly "#", six digits and the terminator, so components must lie in 0 to 1.
// Halves round away from zero: 0.5 gives 127.5, then 128, written 80.
std::string HexColour(float red, float green, float blue) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(std::lround(red * 255)),
                  static_cast<int>(std::lround(green * 255)), static_cast<int>(std::lround(blue * 255)));
    return text;
}

// The result points at the table rows instead of copying them, so both tables must outlive it.
EditorParameter Described(int index, const FilterInstance& fresh) {
    const frontend::Setting& setting = SettingOf(index);
    EditorParameter parameter;
    parameter.index = index;
    parameter.info = &InfoOf(index);
    parameter.setting = &setting;
    parameter.label = Capitalised(InfoOf(index).name);
    // The filter's explanation, but for numbers, which a panel shows in
    // their own units rather than as the filter's 0 to 1.
    parameter.help = InfoOf(index).kind == Kind::Double ? frontend::UsefulHelp(setting) : InfoOf(index).explanation;
    parameter.perClip = setting.kind == SettingKind::FilmRate || setting.kind == SettingKind::TimeUnit;
    switch (InfoOf(index).kind) {
        case Kind::Double:
            // In the setting's own units, as the tool and the tuner page show them.
            if (setting.kind == SettingKind::FilmRate) {
                parameter.factor = setting.most;
                // Already in panel units, unlike the default, which is still to be multiplied by
                // the factor.
                parameter.minimum = setting.least;
                parameter.decimals = 3;
                parameter.help += " (one rate for the whole clip)";
            } else {
                parameter.factor = setting.usefulMost;
                parameter.decimals = setting.kind == SettingKind::Decimal ? 2 : 0;
                if (setting.fromLook) parameter.help += " (at its default: the look's)";
            }
            parameter.filterDefault = fresh.GetNumber(index);
            // Twelve digits hide the product's binary error: 0.29 times 100 shows as 29, not
            // 28.999999999999996.
            parameter.defaultText = NumberText(parameter.filterDefault * parameter.factor);
            break;
        case Kind::Bool:
            parameter.defaultText = fresh.GetNumber(index) != 0.0 ? "1" : "0";
            break;
        case Kind::Colour: {
            float red = 0, green = 0, blue = 0;
            fresh.GetColour(index, red, green, blue);
            parameter.defaultText = HexColour(red, green, blue);
            break;
        }
        case Kind::String:
            // Copies the text, which belongs to an instance that is gone once the list is
            // returned.
            parameter.defaultText = fresh.GetString(index);
            break;
    }
    return parameter;
}

}  // namespace

std::vector<EditorParameter> EditorParameters() {
    const FilterInstance fresh(64, 48);
    std::vector<EditorParameter> parameters;
    for (int p = 0; p < ParameterCount(); ++p) parameters.push_back(Described(p, fresh));
    return parameters;
}

// The kind is tested first, so a look-dependent setting of another kind yields false.
bool FollowsTheLook(const EditorParameter& parameter) {
    return parameter.info->kind == Kind::Double && parameter.setting->fromLook;
}

// Expands the look into full settings, picks this one's field and scales it like filterDefault, so
// the two can be compared directly.
double LookNumber(const EditorParameter& parameter, const frontend::Look& look) {
    const frontend::Setting& setting = *parameter.setting;
    return frontend::FractionOf(setting, frontend::GetSetting(setting.field, frontend::SettingsForLook(look)));
}

std::string ParameterTableMarkdown() {
    std::string table = "| # | name | kind | default | explanation |\n|---|---|---|---|---|\n";
    for (const EditorParameter& p : EditorParameters()) {
        const char* kind = p.info->kind == Kind::Bool     ? "bool"
                           : p.info->kind == Kind::Double ? "double 0..1"
                           : p.info->kind == Kind::Colour ? "colour"
                                                          : "string";
        // Hosts see the unscaled number, so defaultText, in panel units, would be wrong here.
        const std::string fresh = p.info->kind == Kind::Double ? NumberText(p.filterDefault) : p.defaultText;
        table += "| " + std::to_string(p.index) + " | " + p.info->name + " | " + kind + " | " +
                 (fresh.empty() ? "" : "`" + fresh + "`") + " | " + p.info->explanation + " |\n";
    }
    return table;
}

std::string Joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string joined;
    for (size_t i = 0; i < items.size(); ++i) joined += (i ? std::string(separator) : "") + items[i];
    return joined;
}

// A single pass over the input, so the ampersand of an entity just written is not escaped again.
// Apostrophes pass through: attributes need double quotes.
std::string XmlEscaped(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

// Line breaks are copied unchanged, so the text must be a single line.
std::string QmlQuoted(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// At the stream's usual six digits 4294967295 would come out as 4.29497e+09.
std::string NumberText(double value) {
    std::ostringstream text;
    text.precision(12);
    text << value;
    return text.str();
}

// Only a to z change, whatever the locale; a leading multibyte character stays intact.
std::string Capitalised(std::string_view text) {
    std::string label(text);
    if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
    return label;
}

bool WriteDescriptionFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    // Closing flushes, so the test below also catches a failed last write, as well as a failed
    // open.
    file.close();
    if (!file) std::cerr << "cannot write " << path << "\n";
    return static_cast<bool>(file);
}

}  // namespace nitrate::frei0r
