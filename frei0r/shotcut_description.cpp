// Writes Shotcut's description of the filter, meta.qml and ui.qml, into the
// folder it is given: every name, range, default, look and help text comes
// from the filter's parameter table and the values and looks of our hosts,
// so the panel always matches the module it drives.
//   nitrate_shotcut_description FOLDER
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "frei0r/filter_instance.h"
#include "frontend/film_timeline.h"
#include "frontend/looks.h"
#include "frontend/set_values.h"

namespace {

using nitrate::frei0r::FilterInstance;
using nitrate::frei0r::InfoOf;
using nitrate::frei0r::Kind;
namespace frontend = nitrate::frontend;

// A QML string literal.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string Number(double value) {
    std::ostringstream text;
    text.precision(12);
    text << value;
    return text.str();
}

std::string Label(const std::string& name) {
    std::string label = name;
    if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
    return label;
}

// A QML identifier for a parameter's controls: "film rate" -> "film_rate".
std::string Id(const std::string& name) {
    std::string id = "p_";
    for (char c : name) id += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '_';
    return id;
}

std::string List(const std::vector<std::string>& items) {
    std::string list = "[";
    for (size_t i = 0; i < items.size(); ++i) list += (i ? ", " : "") + items[i];
    return list + "]";
}

// A slider shows a number parameter in its own units: the filter takes
// shown / factor, from 0 to 1.
struct Slider {
    double factor = 1.0;
    double minimum = 0.0;
    int decimals = 2;
    std::string help;
};

Slider SliderFor(int parameter) {
    Slider slider;
    slider.help = InfoOf(parameter).explanation;
    if (parameter >= nitrate::frei0r::kWeave && parameter <= nitrate::frei0r::kSpecks) {
        // In the set command's own units, as the tool and the tuner page show them.
        const auto value = static_cast<frontend::SetValue>(parameter - nitrate::frei0r::kWeave);
        slider.factor = frontend::InfoOf(value).usefulMax;
        slider.decimals = 0;
        slider.help = std::string(frontend::InfoOf(value).meaning) + " (at its default: the look's)";
    } else if (parameter == nitrate::frei0r::kFilmRate) {
        slider.factor = frontend::kFastestFilmRate;
        slider.minimum = frontend::kSlowestFilmRate;
        slider.decimals = 3;
        slider.help = "film frames a second, for frames addressed by time";
    }
    return slider;
}

std::string ColourText(const FilterInstance& fresh, int parameter) {
    float red = 0, green = 0, blue = 0;
    fresh.GetColour(parameter, red, green, blue);
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(std::lround(red * 255)),
                  static_cast<int>(std::lround(green * 255)), static_cast<int>(std::lround(blue * 255)));
    return text;
}

void WriteMeta(std::ostream& out) {
    std::vector<std::string> sliders;
    std::string parameters;
    for (int p = 0; p < nitrate::frei0r::kParameterCount; ++p) {
        if (InfoOf(p).kind != Kind::Double) continue;
        sliders.push_back(Quoted(InfoOf(p).name));
        const Slider slider = SliderFor(p);
        parameters += std::string(parameters.empty() ? "" : ",\n") + "            Parameter {\n" +
                      "                name: " + Quoted(Label(InfoOf(p).name)) + "\n" +
                      "                property: " + Quoted(InfoOf(p).name) + "\n" +
                      "                isCurve: true\n" + "                minimum: " +
                      Number(slider.minimum / slider.factor) + "\n" + "                maximum: 1\n" +
                      "            }";
    }
    out << "// Made by nitrate's build from the filter's parameters; edits are lost.\n"
           "import QtQuick 2.0\n"
           "import org.shotcut.qml 1.0\n\n"
           "Metadata {\n"
           "    type: Metadata.Filter\n"
           "    name: \"Old Film (nitrate)\"\n"
           "    keywords: \"nitrate old film weave grain flicker dust specks scratches sepia vignette\"\n"
           "    objectName: \"nitrate\"\n"
           "    mlt_service: \"frei0r.nitrate\"\n"
           "    qml: \"ui.qml\"\n\n"
           "    keyframes {\n"
           "        allowAnimateIn: true\n"
           "        allowAnimateOut: true\n"
           "        simpleProperties: "
        << List(sliders) << "\n        parameters: [\n"
        << parameters << "\n        ]\n    }\n}\n";
}

void WriteUi(std::ostream& out) {
    const FilterInstance fresh(64, 48);
    std::vector<std::string> names, sliderNames, sliderDefaults, lookNames;
    for (const auto& look : frontend::Looks()) lookNames.push_back(Quoted(look.name));
    std::string setDefaults, show, enable, simple, rows;
    for (int p = 0; p < nitrate::frei0r::kParameterCount; ++p) {
        const std::string name = Quoted(InfoOf(p).name), id = Id(InfoOf(p).name);
        names.push_back(name);
        const std::string help = InfoOf(p).kind == Kind::Double ? SliderFor(p).help : InfoOf(p).explanation;
        // A switch carries its own name, which keeps the label column narrow.
        const bool isSwitch = InfoOf(p).kind == Kind::Bool;
        rows += "        Label {\n            text: " + Quoted(isSwitch ? "" : Label(InfoOf(p).name)) +
                "\n            Layout.alignment: Qt.AlignRight\n\n            Shotcut.HoverTip {\n"
                "                text: " + Quoted(help) + "\n            }\n        }\n\n";
        std::string control, undo, last = "        Item {\n            width: 1\n        }\n";
        switch (InfoOf(p).kind) {
            case Kind::Double: {
                const Slider slider = SliderFor(p);
                const std::string fallback = Number(fresh.GetNumber(p));
                const std::string shown = id + ".value / " + Number(slider.factor);
                sliderNames.push_back(name);
                sliderDefaults.push_back(fallback);
                setDefaults += "            filter.set(" + name + ", " + fallback + ");\n";
                show += "        " + id + ".value = filter.getDouble(" + name + ", position) * " +
                        Number(slider.factor) + ";\n        " + id +
                        "Keys.checked = filter.animateIn <= 0 && filter.animateOut <= 0 && filter.keyframeCount(" +
                        name + ") > 0;\n";
                enable += "        " + id + ".enabled = enabled;\n";
                simple += "        updateFilter(" + name + ", " + shown + ", " + id + "Keys, null);\n";
                control = "        Shotcut.SliderSpinner {\n            id: " + id + "\n            minimumValue: " +
                          Number(slider.minimum) + "\n            maximumValue: " + Number(slider.factor) +
                          "\n            decimals: " + std::to_string(slider.decimals) +
                          "\n            stepSize: " + Number(std::pow(10.0, -slider.decimals)) +
                          "\n            onValueChanged: updateFilter(" + name + ", " + shown + ", " + id +
                          "Keys, getPosition())\n        }\n";
                undo = id + ".value = " + Number(fresh.GetNumber(p) * slider.factor);
                last = "        Shotcut.KeyframesButton {\n            id: " + id +
                       "Keys\n            onToggled: {\n                enableControls(true);\n"
                       "                toggleKeyframes(checked, " + name + ", " + shown +
                       ");\n            }\n        }\n";
                break;
            }
            case Kind::Bool: {
                const std::string fallback = fresh.GetNumber(p) != 0.0 ? "true" : "false";
                setDefaults += "            filter.set(" + name + ", " + (fallback == "true" ? "1" : "0") + ");\n";
                show += "        " + id + ".checked = filter.getDouble(" + name + ") !== 0;\n";
                control = "        CheckBox {\n            id: " + id + "\n            text: " +
                          Quoted(Label(InfoOf(p).name)) +
                          "\n            onClicked: filter.set(" + name + ", checked ? 1 : 0)\n        }\n";
                undo = id + ".checked = " + fallback + ";\n                filter.set(" + name + ", " +
                       (fallback == "true" ? "1" : "0") + ")";
                break;
            }
            case Kind::Colour: {
                const std::string fallback = Quoted(ColourText(fresh, p));
                setDefaults += "            filter.set(" + name + ", " + fallback + ");\n";
                show += "        " + id + ".value = filter.get(" + name + ");\n";
                control = "        Shotcut.ColorPicker {\n            id: " + id +
                          "\n            eyedropper: false\n            onValueChanged: {\n"
                          "                if (!blockUpdate)\n                    filter.set(" +
                          name + ", \"\" + value);\n            }\n        }\n";
                undo = id + ".value = " + fallback;
                break;
            }
            case Kind::String: {
                const std::string fallback = Quoted(fresh.GetString(p));
                setDefaults += "            filter.set(" + name + ", " + fallback + ");\n";
                if (p == nitrate::frei0r::kLook) {
                    show += "        " + id + ".currentIndex = " + id + ".model.indexOf(filter.get(" + name +
                            "));\n";
                    control = "        Shotcut.ComboBox {\n            id: " + id + "\n            model: " +
                              List(lookNames) + "\n            Layout.fillWidth: true\n"
                              "            onActivated: filter.set(" + name + ", model[index])\n        }\n";
                    undo = id + ".currentIndex = " + id + ".model.indexOf(" + fallback +
                           ");\n                filter.set(" + name + ", " + fallback + ")";
                } else {
                    show += "        " + id + ".text = filter.get(" + name + ");\n";
                    control = "        TextField {\n            id: " + id +
                              "\n            Layout.fillWidth: true\n            selectByMouse: true\n"
                              "            onEditingFinished: filter.set(" + name + ", text)\n        }\n";
                    undo = id + ".text = " + fallback + ";\n                filter.set(" + name + ", " +
                           fallback + ")";
                }
                break;
            }
        }
        rows += control + "\n        Shotcut.UndoButton {\n            onClicked: {\n                " + undo +
                ";\n            }\n        }\n\n" + last + "\n";
    }
    out << "// Made by nitrate's build from the filter's parameters; edits are lost.\n"
           "import QtQuick 2.12\n"
           "import QtQuick.Controls 2.12\n"
           "import QtQuick.Layouts 1.12\n"
           "import Shotcut.Controls 1.0 as Shotcut\n\n"
           "Shotcut.KeyframableFilter {\n"
           "    function setControls() {\n"
           "        var position = getPosition();\n"
           "        blockUpdate = true;\n"
        << show
        << "        blockUpdate = false;\n"
           "        enableControls(isSimpleKeyframesActive());\n"
           "    }\n\n"
           "    function enableControls(enabled) {\n"
        << enable
        << "    }\n\n"
           "    function updateSimpleKeyframes() {\n"
        << simple
        << "    }\n\n"
           "    keyframableParameters: "
        << List(sliderNames) << "\n    startValues: " << List(sliderDefaults)
        << "\n    middleValues: " << List(sliderDefaults) << "\n    endValues: " << List(sliderDefaults)
        << "\n    width: 350\n    height: " << 40 + 34 * (nitrate::frei0r::kParameterCount + 1)
        << "\n    Component.onCompleted: {\n"
           "        if (filter.isNew) {\n"
        << setDefaults
        << "            filter.savePreset(preset.parameters);\n"
           "        }\n"
           "        setControls();\n"
           "    }\n\n"
           "    GridLayout {\n"
           "        columns: 4\n"
           "        anchors.fill: parent\n"
           "        anchors.margins: 8\n\n"
           "        Label {\n"
           "            text: qsTr('Preset')\n"
           "            Layout.alignment: Qt.AlignRight\n"
           "        }\n\n"
           "        Shotcut.Preset {\n"
           "            id: preset\n"
           "            parameters: "
        << List(names)
        << "\n            Layout.columnSpan: 3\n"
           "            onBeforePresetLoaded: resetSimpleKeyframes()\n"
           "            onPresetSelected: {\n"
           "                setControls();\n"
           "                initializeSimpleKeyframes();\n"
           "            }\n"
           "        }\n\n"
        << rows
        << "        Item {\n"
           "            Layout.fillHeight: true\n"
           "        }\n"
           "    }\n\n"
           "    Connections {\n"
           "        function onChanged() { setControls(); }\n"
           "        function onInChanged() { updateSimpleKeyframes(); }\n"
           "        function onOutChanged() { updateSimpleKeyframes(); }\n"
           "        function onAnimateInChanged() { updateSimpleKeyframes(); }\n"
           "        function onAnimateOutChanged() { updateSimpleKeyframes(); }\n"
           "        function onPropertyChanged(name) { setControls(); }\n\n"
           "        target: filter\n"
           "    }\n\n"
           "    Connections {\n"
           "        function onPositionChanged() { setControls(); }\n\n"
           "        target: producer\n"
           "    }\n"
           "}\n";
}

bool Write(const std::string& path, void (*write)(std::ostream&)) {
    std::ofstream file(path, std::ios::binary);
    write(file);
    file.close();
    if (!file) std::cerr << "nitrate_shotcut_description: cannot write " << path << "\n";
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: nitrate_shotcut_description FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    return Write(folder + "/meta.qml", WriteMeta) && Write(folder + "/ui.qml", WriteUi) ? 0 : 1;
}
