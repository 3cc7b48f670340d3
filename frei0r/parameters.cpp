#include "frei0r/parameters.h"

#include <cstdio>
#include <vector>

#include "frontend/settings/tone.h"

namespace nitrate::frei0r {

namespace {

using frontend::Setting;
using frontend::SettingKind;

// The format drops trailing zeros, so 24.0 reads "24" and 1.50 reads "1.5", and keeps six
// significant digits.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The row's help and what its kind adds for a host: a number parameter's
// explanation says what 0 and 1 stand for, as hosts show the fraction, and
// speaks only of the values from 0 to 1 reach.
std::string Explanation(const Setting& setting) {
    const std::string fromLook = setting.fromLook ? " (unset: the look's)" : "";
    const std::string& help = frontend::UsefulHelp(setting);
    switch (setting.kind) {
        case SettingKind::SetValue:
            return help + ": 0 off, 1 = " + Number(setting.usefulMost) +
                   (setting.hundredths ? " (" + Number(setting.usefulMost / 100) + " on average)" : "") + fromLook;
        case SettingKind::Decimal:
            return help + fromLook;
        case SettingKind::FilmRate:
            return help + ": 1 = " + Number(setting.most) + ", " +
                   Number(std::stod(setting.defaultText) / setting.most) + " = " + setting.defaultText +
                   "; slowest " + Number(setting.least) + " a second";
        default:
            return frontend::VideoHostHelp(setting, help);
    }
}

// How a host passes a setting of this kind: numbers as the fraction of
// their range, a switch, a colour, the rest as text. Every kind is named,
// so that a new one is given its place here.
Kind KindOf(SettingKind kind) {
    switch (kind) {
        case SettingKind::SetValue:
        case SettingKind::Decimal:
        case SettingKind::FilmRate:
            return Kind::Double;
        case SettingKind::Advance:
        case SettingKind::Flag:
            return Kind::Bool;
        case SettingKind::ToneColour:
            return Kind::Colour;
        case SettingKind::Look:
        case SettingKind::SetCommand:
        case SettingKind::Tone:
        case SettingKind::Scale:
        case SettingKind::Seed:
        case SettingKind::SpeckSheet:
        case SettingKind::Cells:
        case SettingKind::Rate:
        case SettingKind::TimeUnit:
            return Kind::String;
    }
    return Kind::String;
}

// infos holds bare pointers into the strings of names and explanations. Those must not change once
// infos is filled, and a copy of the struct would still point into the original's strings.
struct Parameters {
    std::vector<const Setting*> rows;  // by parameter number
    std::vector<std::string> names, explanations;
    std::vector<ParameterInfo> infos;
};

const Parameters& TheParameters() {
    static const Parameters parameters = [] {
        Parameters made;
        for (const Setting& setting : frontend::SettingTable()) {
            if (setting.parameter < 0) continue;
            const size_t at = static_cast<size_t>(setting.parameter);
            // Rows may stand in the table in any order, so the list grows as needed, with null in
            // the places not yet filled. Of two rows with the same number, the later one stays.
            if (made.rows.size() <= at) made.rows.resize(at + 1, nullptr);
            made.rows[at] = &setting;
        }
        for (const Setting* setting : made.rows) {
            made.names.push_back(frontend::ParameterName(*setting));
            made.explanations.push_back(Explanation(*setting));
        }
        // This waits until both text lists are complete: a push_back that reallocates moves the
        // strings, and pointers taken before it would dangle.
        for (size_t p = 0; p < made.rows.size(); ++p) {
            made.infos.push_back({made.names[p].c_str(), KindOf(made.rows[p]->kind), made.explanations[p].c_str()});
        }
        return made;
    }();
    return parameters;
}

}  // namespace

int ParameterCount() { return static_cast<int>(TheParameters().rows.size()); }

const ParameterInfo& InfoOf(int parameter) { return TheParameters().infos[static_cast<size_t>(parameter)]; }

const Setting& SettingOf(int parameter) { return *TheParameters().rows[static_cast<size_t>(parameter)]; }

}  // namespace nitrate::frei0r
