// Writes Kdenlive's description of the filter, frei0r_nitrate.xml, to the
// path it is given: every name, range, default, list and help text comes
// from the filter's parameters, the setting table and the looks, so the
// effect's panel always matches the module it drives.
//   nitrate_kdenlive_description FILE
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "frei0r/editor_description.h"
#include "frontend/settings/looks.h"
#include "frontend/settings/tone.h"

namespace {

using nitrate::frei0r::EditorParameter;
using nitrate::frei0r::Joined;
using nitrate::frei0r::Kind;
using nitrate::frei0r::NumberText;
using nitrate::frei0r::XmlEscaped;
namespace frei0r = nitrate::frei0r;
namespace frontend = nitrate::frontend;
using frontend::SettingKind;

// The most Kdenlive's sliders hold: a signed 32-bit number (past it a slider
// has no range and no label).
constexpr double kMostOnASlider = INT32_MAX;

// The leading space lets calls be chained straight after a tag name. The value is escaped here, so
// callers pass plain text; the name goes in as it is.
std::string Attribute(const std::string& name, const std::string& value) {
    return " " + name + "=\"" + XmlEscaped(value) + "\"";
}

std::string Element(const std::string& name, const std::string& text) {
    return "        <" + name + ">" + XmlEscaped(text) + "</" + name + ">\n";
}

// A parameter's type and attributes, and the elements beside its name.
std::string Parameter(const EditorParameter& p) {
    std::string attributes = Attribute("name", p.info->name), inner, help = p.help;
    std::vector<std::string> looks, lookLabels, commands;
    for (const frontend::Look& look : frontend::Looks()) {
        looks.push_back(look.name);
        lookLabels.push_back(frei0r::Capitalised(look.name));
        commands.push_back(frontend::FormatSetCommand(look.values));
    }
    std::string type;
    switch (p.setting->kind) {
        case SettingKind::Look:
            type = "list";
            attributes += Attribute("paramlist", Joined(looks, ";"));
            inner = Element("paramlistdisplay", Joined(lookLabels, ","));
            break;
        case SettingKind::Tone: {
            // Empty first: the look's tone.
            std::vector<std::string> tones{""}, labels{"The look's"};
            for (const char* tone : frontend::kNamedTones) {
                tones.push_back(tone);
                labels.push_back(frei0r::Capitalised(tone));
            }
            tones.push_back(frontend::kToneFromColour);
            labels.push_back("The " + std::string(frei0r::InfoOf(frei0r::kToneColour).name));
            type = "list";
            attributes += Attribute("paramlist", Joined(tones, ";"));
            inner = Element("paramlistdisplay", Joined(labels, ","));
            break;
        }
        case SettingKind::SetCommand:
            type = "keywords";
            inner = Element("keywords", Joined(commands, ";")) + Element("keywordsdisplay", Joined(lookLabels, ";"));
            break;
        case SettingKind::Scale: {
            // Auto, and the whole factors of the useful range.
            std::vector<std::string> scales{p.defaultText};
            for (double factor = p.setting->usefulLeast; factor <= p.setting->usefulMost; ++factor) {
                scales.push_back(NumberText(factor));
            }
            std::vector<std::string> labels = scales;
            labels[0] = frei0r::Capitalised(labels[0]);
            type = "keywords";
            inner = Element("keywords", Joined(scales, ";")) + Element("keywordsdisplay", Joined(labels, ";"));
            break;
        }
        case SettingKind::Seed: {
            // A whole number for the clip, within what every host takes and
            // the slider holds; the tooltip names the slider's range.
            const double most = std::min(p.setting->most, kMostOnASlider);
            const std::string rowMost = NumberText(p.setting->most);
            if (const size_t at = help.rfind(rowMost); at != std::string::npos) {
                help.replace(at, rowMost.size(), NumberText(most));
            }
            type = "constant";
            attributes += Attribute("min", NumberText(p.setting->least)) + Attribute("max", NumberText(most)) +
                          Attribute("factor", "1") + Attribute("decimals", "0");
            break;
        }
        case SettingKind::TimeUnit:
            // Kdenlive passes seconds: the one choice.
            type = "list";
            attributes += Attribute("paramlist", frontend::kSeconds);
            inner = Element("paramlistdisplay", frei0r::Capitalised(frontend::kSeconds));
            break;
        default:
            if (p.info->kind == Kind::Double) {
                type = p.perClip ? "constant" : "animated";
                attributes += Attribute("min", NumberText(p.minimum)) + Attribute("max", NumberText(p.factor)) +
                              Attribute("factor", NumberText(p.factor)) +
                              Attribute("decimals", std::to_string(p.decimals));
            } else if (p.info->kind == Kind::Bool) {
                type = "bool";
            } else if (p.info->kind == Kind::Colour) {
                type = "color";
            } else {
                type = "keywords";
            }
    }
    // Kdenlive reads a number's default in the filter's own units and shows
    // it times the factor.
    const std::string fallback = p.info->kind == Kind::Double ? NumberText(p.filterDefault) : p.defaultText;
    return "    <parameter" + Attribute("type", type) + attributes + Attribute("default", fallback) + ">\n" +
           Element("name", p.label) + Element("comment", help) + inner + "    </parameter>\n";
}

std::string Description() {
    std::string parameters;
    for (const EditorParameter& parameter : frei0r::EditorParameters()) parameters += Parameter(parameter);
    return "<?xml version=\"1.0\"?>\n"
           "<!DOCTYPE kpartgui>\n"
           "<!-- Made by nitrate's build from the filter's parameters; edits are lost. -->\n"
           "<effect tag=\"frei0r.nitrate\" id=\"frei0r.nitrate\">\n"
           "    <name>" +
           XmlEscaped(frei0r::kEditorTitle) + "</name>\n    <description>" +
           XmlEscaped(frei0r::Capitalised(frei0r::kFilterExplanation)) +
           ", toned and vignetted. A slider left at its default follows the look.</description>\n"
           "    <author>nitrate</author>\n" +
           parameters + "</effect>\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: nitrate_kdenlive_description FILE\n";
        return 2;
    }
    // Status 1 tells that the file could not be written, 2 above that the call was wrong, so a
    // build step stops on either.
    return frei0r::WriteDescriptionFile(argv[1], Description()) ? 0 : 1;
}
