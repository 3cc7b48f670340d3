// Writes Shotcut's description of the filter, meta.qml and ui.qml, into the
// folder it is given: every name, range, default, look and help text comes
// from the filter's parameters, the setting table and the looks, so the
// panel always matches the module it drives.
//   nitrate_shotcut_description FOLDER
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "frei0r/editor_description.h"
#include "frontend/settings/looks.h"

namespace {

using nitrate::frei0r::EditorParameter;
using nitrate::frei0r::Kind;
using nitrate::frei0r::NumberText;
namespace frontend = nitrate::frontend;

// Shortens the call below, where nearly every string that ends up as a QML literal goes through
// it. Names used as bare identifiers go through Id instead.
std::string Quoted(const std::string& text) { return nitrate::frei0r::QmlQuoted(text); }

// A QML identifier for a parameter's controls: "film rate" -> "film_rate".
std::string Id(const std::string& name) {
    // The prefix keeps an id from starting with a digit or matching a QML or JavaScript keyword.
    // The name "film rate" gives p_film_rate. Capitals are replaced by an underscore too, so names
    // must differ in more than the replaced characters for their ids to stay distinct.
    std::string id = "p_";
    for (char c : name) id += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '_';
    return id;
}

// Writes a QML array. The items go in as they are, so callers quote names beforehand and pass
// numbers bare.
std::string List(const std::vector<std::string>& items) { return "[" + nitrate::frei0r::Joined(items, ", ") + "]"; }

// The numbers that take keyframes: all but the clip's own.
bool Keyframed(const EditorParameter& p) { return p.info->kind == Kind::Double && !p.perClip; }

// Builds the slider list and the Parameter blocks in one pass, then puts both into the keyframes
// section, so the two name the same properties in the same order.
void WriteMeta(std::ostream& out) {
    std::vector<std::string> sliders;
    std::string parameters;
    for (const EditorParameter& p : nitrate::frei0r::EditorParameters()) {
        // The panel uses the same test to decide which sliders get a keyframes button, so both
        // files agree on what can be animated.
        if (!Keyframed(p)) continue;
        sliders.push_back(Quoted(p.info->name));
        // The panel shows the filter's 0 to 1 (Shotcut scales no curve):
        // its unit says what 1 is in the slider's.
        const std::string units = p.factor == 1.0 ? "" : "                units: " + Quoted("of " + NumberText(p.factor)) + "\n";
        // The separator goes before every block but the first, so the array has no trailing comma.
        // The minimum is turned into the filter's units: a slider from 5 to 50 has factor 50 and
        // gets a minimum of 0.1 and a maximum of 1.
        parameters += std::string(parameters.empty() ? "" : ",\n") + "            Parameter {\n" +
                      "                name: " + Quoted(p.label) + "\n" + "                property: " +
                      Quoted(p.info->name) + "\n" + "                isCurve: true\n" + "                minimum: " +
                      NumberText(p.minimum / p.factor) + "\n" + "                maximum: 1\n" + units + "            }";
    }
    out << "// Made by nitrate's build from the filter's parameters; edits are lost.\n"
           "import QtQuick 2.0\n"
           "import org.shotcut.qml 1.0\n\n"
           "Metadata {\n"
           "    type: Metadata.Filter\n"
           "    name: "
        << Quoted(nitrate::frei0r::kEditorTitle) << "\n"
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

// One pass over the parameters collects pieces of QML, and the template at the end puts each in
// its place: show into setControls, enable into enableControls, simple into updateSimpleKeyframes,
// setDefaults into the start-up code for a new filter and rows into the grid. A new kind of
// control has to supply every piece it needs.
void WriteUi(std::ostream& out) {
    const std::vector<EditorParameter> described = nitrate::frei0r::EditorParameters();
    std::vector<std::string> names, sliderNames, sliderDefaults, lookNames;
    for (const auto& look : frontend::Looks()) lookNames.push_back(Quoted(look.name));
    std::string setDefaults, show, enable, simple, rows, lookValues;
    for (const auto& look : frontend::Looks()) {
        std::string values;
        for (const EditorParameter& p : described) {
            // The showLook function in the panel walks just the names written here, so a parameter
            // skipped now keeps its value when another look is picked.
            if (!nitrate::frei0r::FollowsTheLook(p)) continue;
            values += std::string(values.empty() ? "" : ", ") + Quoted(p.info->name) + ": " +
                      NumberText(nitrate::frei0r::LookNumber(p, look));
        }
        // One entry per look, keyed by its quoted name. The key has to equal the text in the look
        // list, because showLook finds the entry with lookValues[look].
        lookValues += std::string(lookValues.empty() ? "" : ",\n") + "        " + Quoted(look.name) + ": {" + values + "}";
    }
    for (const EditorParameter& p : described) {
        // The first is a string literal naming the filter's property, the second a bare identifier
        // naming the control. The generated code needs both and they are not interchangeable.
        const std::string name = Quoted(p.info->name), id = Id(p.info->name);
        names.push_back(name);
        // A switch carries its own name, which keeps the label column narrow.
        const bool isSwitch = p.info->kind == Kind::Bool;
        // The grid has four columns, and each parameter fills them with a label, a control, an
        // undo button and a last item. A switch still writes its empty label, or its check box
        // would slide into the label column.
        rows += "        Label {\n            text: " + Quoted(isSwitch ? "" : p.label) +
                "\n            Layout.alignment: Qt.AlignRight\n\n            Shotcut.HoverTip {\n"
                "                text: " + Quoted(p.help) + "\n            }\n        }\n\n";
        // The narrow empty item holds the fourth column for rows without a keyframes button.
        // Without it the next row's label would move up into this row.
        std::string control, undo, last = "        Item {\n            width: 1\n        }\n";
        switch (p.info->kind) {
            case Kind::Double: {
                // In the filter's units, as filter.set and the start values need it. The undo code
                // below assigns to the slider and so uses the default text in the slider's units.
                const std::string fallback = NumberText(p.filterDefault);
                // This is JavaScript source, evaluated in the panel each time, not a number worked
                // out here. A slider at 25 with factor 50 passes 0.5.
                const std::string shown = id + ".value / " + NumberText(p.factor);
                setDefaults += "            filter.set(" + name + ", " + fallback + ");\n";
                // The clip's own numbers are set as they are, without keyframes.
                const std::string update = Keyframed(p) ? "updateFilter(" + name + ", " + shown + ", " + id +
                                                              "Keys, getPosition())"
                                                        : "if (!blockUpdate) filter.set(" + name + ", " + shown + ")";
                if (Keyframed(p)) {
                    // These two lists grow together, since the panel matches keyframableParameters
                    // with its start, middle and end values by position.
                    sliderNames.push_back(name);
                    sliderDefaults.push_back(fallback);
                    // Reads the value at the playhead and scales it back for the slider, so 0.5
                    // with factor 50 shows 25. The button is checked only when keyframes exist and
                    // no animate-in or animate-out length is set, because those simple animations
                    // make keyframes as well.
                    show += "        " + id + ".value = filter.getDouble(" + name + ", position) * " +
                            NumberText(p.factor) + ";\n        " + id +
                            "Keys.checked = filter.animateIn <= 0 && filter.animateOut <= 0 && filter.keyframeCount(" +
                            name + ") > 0;\n";
                    enable += "        " + id + ".enabled = enabled;\n";
                    // Runs when the filter's in or out point or an animation length changes, not
                    // when the slider moves, so it passes null where the slider's own update
                    // passes the playhead position.
                    simple += "        updateFilter(" + name + ", " + shown + ", " + id + "Keys, null);\n";
                    // The id with "Keys" added is what the update calls and setControls refer to,
                    // so a change to it must be made in all of them.
                    last = "        Shotcut.KeyframesButton {\n            id: " + id +
                           "Keys\n            onToggled: {\n                enableControls(true);\n"
                           "                toggleKeyframes(checked, " + name + ", " + shown +
                           ");\n            }\n        }\n";
                } else {
                    show += "        " + id + ".value = filter.getDouble(" + name + ") * " + NumberText(p.factor) +
                            ";\n";
                }
                // The range is in the slider's units, and its top is the factor because that is
                // what the filter's 1 stands for. The step is one unit of the last decimal shown:
                // 0.01 for two decimals, 1 for none.
                control = "        Shotcut.SliderSpinner {\n            id: " + id + "\n            minimumValue: " +
                          NumberText(p.minimum) + "\n            maximumValue: " + NumberText(p.factor) +
                          "\n            decimals: " + std::to_string(p.decimals) +
                          "\n            stepSize: " + NumberText(std::pow(10.0, -p.decimals)) +
                          "\n            onValueChanged: " + update + "\n        }\n";
                // Assigning the value is enough, as the slider's onValueChanged passes it on to
                // the filter. The closing semicolon is added where the row is put together.
                undo = id + ".value = " + p.defaultText;
                break;
            }
            case Kind::Bool: {
                const std::string fallback = p.defaultText == "1" ? "true" : "false";
                setDefaults += "            filter.set(" + name + ", " + p.defaultText + ");\n";
                show += "        " + id + ".checked = filter.getDouble(" + name + ") !== 0;\n";
                // The clicked signal comes from the user and not from assignments to checked, so
                // setControls can set the box without writing back to the filter.
                control = "        CheckBox {\n            id: " + id + "\n            text: " + Quoted(p.label) +
                          "\n            onClicked: filter.set(" + name + ", checked ? 1 : 0)\n        }\n";
                // For the same reason undo has to write to the filter itself after setting the
                // box.
                undo = id + ".checked = " + fallback + ";\n                filter.set(" + name + ", " +
                       p.defaultText + ")";
                break;
            }
            case Kind::Colour: {
                const std::string fallback = Quoted(p.defaultText);
                setDefaults += "            filter.set(" + name + ", " + fallback + ");\n";
                show += "        " + id + ".value = filter.get(" + name + ");\n";
                // The picker's onValueChanged also fires when setControls assigns the colour, so
                // blockUpdate keeps a mere refresh from writing to the filter. Joining the value
                // to an empty string passes it as text.
                control = "        Shotcut.ColorPicker {\n            id: " + id +
                          "\n            eyedropper: false\n            onValueChanged: {\n"
                          "                if (!blockUpdate)\n                    filter.set(" +
                          name + ", \"\" + value);\n            }\n        }\n";
                undo = id + ".value = " + fallback;
                break;
            }
            case Kind::String: {
                const std::string fallback = Quoted(p.defaultText);
                setDefaults += "            filter.set(" + name + ", " + fallback + ");\n";
                const bool isLook = p.setting->kind == frontend::SettingKind::Look;
                if (isLook || p.setting->kind == frontend::SettingKind::TimeUnit) {
                    // A list of its choices; a look picked puts its values
                    // on the sliders that follow it.
                    const std::string choices =
                        isLook ? List(lookNames) : List({Quoted(frontend::kSeconds), Quoted(frontend::kMilliseconds)});
                    // Gives the code that follows filter.set: for the look a call to showLook, for
                    // the time unit nothing. It starts with a semicolon because the caller leaves
                    // its statement open, and its argument is JavaScript source, either
                    // model[index] or a quoted default.
                    const auto then = [&](const std::string& value) {
                        return isLook ? ";\n                showLook(" + value + ")" : std::string();
                    };
                    // A stored text that is not in the list gives index -1, which leaves the box
                    // with nothing selected.
                    show += "        " + id + ".currentIndex = " + id + ".model.indexOf(filter.get(" + name +
                            "));\n";
                    control = "        Shotcut.ComboBox {\n            id: " + id + "\n            model: " + choices +
                              "\n            Layout.fillWidth: true\n"
                              "            onActivated: {\n                filter.set(" + name + ", model[index])" +
                              then("model[index]") + ";\n            }\n        }\n";
                    // Setting currentIndex does not fire onActivated, so undo also writes the
                    // filter's value and, for the look, calls showLook to bring the sliders along.
                    undo = id + ".currentIndex = " + id + ".model.indexOf(" + fallback +
                           ");\n                filter.set(" + name + ", " + fallback + ")" + then(fallback);
                } else {
                    show += "        " + id + ".text = filter.get(" + name + ");\n";
                    // The text is passed on when editing ends, with Enter or on leaving the field,
                    // so half-typed text does not reach the filter.
                    control = "        TextField {\n            id: " + id +
                              "\n            Layout.fillWidth: true\n            selectByMouse: true\n"
                              "            onEditingFinished: filter.set(" + name + ", text)\n        }\n";
                    undo = id + ".text = " + fallback + ";\n                filter.set(" + name + ", " +
                           fallback + ")";
                }
                break;
            }
        }
        // The order here is the column order of the grid. The undo pieces come without a final
        // semicolon, which is added here.
        rows += control + "\n        Shotcut.UndoButton {\n            onClicked: {\n                " + undo +
                ";\n            }\n        }\n\n" + last + "\n";
    }
    // In the generated panel setControls raises blockUpdate while it fills the controls, so that
    // showing values does not write them back. A new filter gets its defaults first, then saves
    // them as a preset, then shows them. The height allows 34 for each parameter and one more for
    // the preset row, plus 40: 15 parameters give 40 + 34 * 16 = 584.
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
           "    // What each look gives the sliders that follow it, 0 to 1.\n"
           "    property var lookValues: ({\n"
        << lookValues
        << "\n    })\n\n"
           "    // The look's values on its sliders, but for those with keyframes.\n"
           "    function showLook(look) {\n"
           "        var values = lookValues[look];\n"
           "        for (var name in values) {\n"
           "            if (filter.keyframeCount(name) <= 0)\n"
           "                filter.set(name, values[name]);\n"
           "        }\n"
           "        setControls();\n"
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
        << "\n    width: 350\n    height: " << 40 + 34 * (described.size() + 1)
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

// The whole text is made in memory before the path is used, so an exception while composing it
// leaves the file alone.
bool Write(const std::string& path, void (*write)(std::ostream&)) {
    std::ostringstream text;
    write(text);
    return nitrate::frei0r::WriteDescriptionFile(path, text.str());
}

}  // namespace

int main(int argc, char** argv) {
    // The program's own name counts as one argument, so exactly one folder must be given. Exit
    // status 2 means wrong usage, 1 a file that could not be written.
    if (argc != 2) {
        std::cerr << "usage: nitrate_shotcut_description FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    // The files are written in this order, and ui.qml is not tried when meta.qml fails. Only
    // success with both gives 0.
    return Write(folder + "/meta.qml", WriteMeta) && Write(folder + "/ui.qml", WriteUi) ? 0 : 1;
}
