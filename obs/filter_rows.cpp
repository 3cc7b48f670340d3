#include "obs/filter_rows.h"

#include <cctype>
#include <iterator>

#include "frontend/settings/tone.h"

namespace nitrate::obs_film {

namespace {

std::string Capitalised(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// A locale line: OBS reads the value between quotes, with \" for a quote.
std::string Line(const std::string& key, const std::string& text) {
    std::string value;
    for (const char c : text) value += c == '"' ? std::string("\\\"") : std::string(1, c);
    return key + "=\"" + value + "\"\n";
}

}  // namespace

std::vector<std::string> ToneItems() {
    std::vector<std::string> items(std::begin(frontend::kNamedTones), std::end(frontend::kNamedTones));
    items.emplace_back(frontend::kToneFromColour);
    return items;
}

std::vector<const frontend::Setting*> FilterRows() {
    std::vector<const frontend::Setting*> rows;
    for (const frontend::Setting& setting : frontend::SettingTable()) {
        if ((setting.hosts & frontend::kObsHost) != 0) rows.push_back(&setting);
    }
    return rows;
}

std::string Label(const frontend::Setting& setting) {
    return *setting.pageLabel != '\0' ? setting.pageLabel : Capitalised(frontend::ParameterName(setting));
}

std::string Help(const frontend::Setting& setting) { return Capitalised(setting.help) + "."; }

std::string LocaleFile() {
    std::string file = Line(kFilterName, kFilterTitle);
    for (const frontend::Setting* setting : FilterRows()) {
        file += Line(setting->name, Label(*setting));
        file += Line(setting->name + ".help", Help(*setting));
    }
    return file;
}

}  // namespace nitrate::obs_film
