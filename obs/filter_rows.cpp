/*
 * Derives what OBS shows of the filter from the setting table, so a row's property, locale lines
 * and documentation can't drift apart. FilterRows picks the rows, ShapeOf chooses the control and
 * its range, and Label and Help word it. LocaleFile and PropertiesMarkdown walk the same rows and
 * put these together as text.
 */
#include "obs/filter_rows.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <sstream>

#include "frontend/settings/checks.h"
#include "frontend/settings/looks.h"
#include "frontend/settings/tone.h"

namespace nitrate::obs_film {

namespace {

std::string Capitalised(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold for bytes above 127.
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// A locale line: OBS reads the value between quotes, with \" for a quote.
std::string Line(const std::string& key, const std::string& text) {
    std::string value;
    // Only quotes are changed: key a with the text say "x" becomes a="say \"x\"".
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
        // hosts is a set of bits, one row serving several hosts. The pointers lead into the table
        // itself, so nothing is copied.
        if ((setting.hosts & frontend::kObsHost) != 0) rows.push_back(&setting);
    }
    return rows;
}

std::string Label(const frontend::Setting& setting) {
    return *setting.pageLabel != '\0' ? setting.pageLabel : Capitalised(frontend::ParameterName(setting));
}

std::string Help(const frontend::Setting& setting) { return Capitalised(frontend::UsefulHelp(setting)) + "."; }

// Sliders take the row's useful range, number fields its full limits. Lists, colours and files
// have no range, so their 0, 0, 1 are only placeholders.
PropertyShape ShapeOf(const frontend::Setting& setting) {
    using frontend::SettingKind;
    switch (setting.kind) {
        case SettingKind::Look: {
            PropertyShape shape{PropertyShape::kList, 0, 0, 1, {}};
            for (const frontend::Look& look : frontend::Looks()) shape.items.emplace_back(look.name);
            return shape;
        }
        case SettingKind::Tone:
            return {PropertyShape::kList, 0, 0, 1, ToneItems()};
        case SettingKind::Scale: {
            // Any scale may be typed; the list offers the usual ones.
            PropertyShape shape{PropertyShape::kEditableList, 0, 0, 1, {}};
            std::istringstream items(setting.suggested);
            // The suggestions are parted by tabs: two scales with one tab between them give two
            // items, and an empty text gives none.
            for (std::string item; std::getline(items, item, '\t');) shape.items.push_back(item);
            return shape;
        }
        case SettingKind::SetValue:
            return {PropertyShape::kIntSlider, setting.usefulLeast, setting.usefulMost, 1, {}};
        case SettingKind::Decimal:
            return {PropertyShape::kFloatSlider, setting.usefulLeast, setting.usefulMost, 0.01, {}};
        case SettingKind::FilmRate:
            return {PropertyShape::kFloatSlider, setting.usefulLeast, setting.usefulMost, 0.001, {}};
        case SettingKind::Seed:
            // A number field takes what fits OBS's integers; a script may set any seed.
            return {PropertyShape::kNumber, setting.least, std::min(setting.most, double{INT32_MAX}), 1, {}};
        case SettingKind::Cells:
            return {PropertyShape::kNumber, setting.least, setting.most, 1, {}};
        case SettingKind::ToneColour:
            return {PropertyShape::kColour, 0, 0, 1, {}};
        default:  // a speck sheet
            return {PropertyShape::kFile, 0, 0, 1, {}};
    }
}

std::string PropertiesMarkdown() {
    const auto number = [](double value) { return frontend::PlainDecimal(value); };
    std::string table = "| property | shown as | help |\n|---|---|---|\n";
    for (const frontend::Setting* row : FilterRows()) {
        const PropertyShape shape = ShapeOf(*row);
        std::string items;
        for (const std::string& item : shape.items) items += (items.empty() ? "" : ", ") + item;
        const std::string range = number(shape.least) + " to " + number(shape.most);
        // Indexed by shape.type, so the texts must stand in the order of PropertyShape::Type:
        // kColour is 5 and picks "a colour". A new type needs its text at the same place.
        const std::string shown[] = {"a list: " + items, "a list you may type in: " + items,
                                     "a slider, " + range, "a slider, " + range + " by " + number(shape.step),
                                     "a number, " + range, "a colour", "a PNG file"};
        table += "| " + Label(*row) + " | " + shown[shape.type] + " | " + Help(*row) + " |\n";
    }
    return table;
}

std::string LocaleFile() {
    std::string file = Line(kFilterName, kFilterTitle);
    for (const frontend::Setting* setting : FilterRows()) {
        file += Line(setting->name, Label(*setting));
        // The properties look their help up under this same ".help" key, so the two must change
        // together.
        file += Line(setting->name + ".help", Help(*setting));
    }
    return file;
}

}  // namespace nitrate::obs_film
