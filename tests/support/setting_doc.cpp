/*
 * Builds the Markdown tables of settings and looks from the same tables the frontend defines, so
 * the text follows the code. Each function writes a fixed header, then adds one row per entry in
 * table order. The small helpers turn numbers, ranges and host bits into cell text, and an empty
 * string leaves a cell blank.
 */
#include "tests/support/setting_doc.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "frontend/settings/checks.h"
#include "frontend/settings/looks.h"
#include "frontend/settings/setting_table.h"
#include "frontend/settings/tone.h"

namespace nitrate::testing {

using namespace frontend;

namespace {

// Whole values print without a decimal point, so 3.0 gives "3", while 0.5 goes to PlainDecimal.
// The cast needs a whole value to fit in 64 bits.
std::string Number(double value) {
    return value == std::floor(value) ? std::to_string(static_cast<int64_t>(value)) : PlainDecimal(value);
}

std::string Range(double least, double most) {
    // Equal bounds stand for no range and give a blank cell.
    return least == most ? "" : Number(least) + " to " + Number(most);
}

std::string Hosts(unsigned hosts) {
    std::string names;
    const auto add = [&](unsigned host, const char* name) {
        // The comma is added only once a name is present: tool and page bits give "tool, page".
        // The order is that of the calls below, not of the bits.
        if ((hosts & host) != 0) names += (names.empty() ? "" : ", ") + std::string(name);
    };
    add(kToolHost, "tool");
    add(kFilterHost, "filter");
    add(kPageHost, "page");
    add(kElementHost, "GStreamer");
    add(kObsHost, "OBS");
    return names;
}

}  // namespace

std::string SettingTableMarkdown() {
    // The header has seven columns, the last untitled for the help text, and each row below must
    // fill all seven.
    std::string table = "| setting | value | default | takes | useful | hosts | |\n|---|---|---|---|---|---|---|\n";
    for (const Setting& setting : SettingTable()) {
        const std::string value = setting.valueName.empty() ? "" : "`" + setting.valueName + "`";
        const std::string fallback = setting.defaultText.empty() ? "" : "`" + setting.defaultText + "`";
        table += "| `" + setting.name + "` | " + value + " | " + fallback + " | " +
                 Range(setting.least, setting.most) + " | " + Range(setting.usefulLeast, setting.usefulMost) + " | " +
                 Hosts(setting.hosts) + " | " + setting.help + " |\n";
    }
    return table;
}

std::string LookTableMarkdown() {
    std::string table = "| look | set command | tone | vignette | |\n|---|---|---|---|---|\n";
    for (const Look& look : Looks()) {
        // A tone's name as it is, a colour as code.
        const std::string& name = look.tone.name;
        // The match is exact, so any name outside kNamedTones is set as code.
        const bool named = std::find(std::begin(kNamedTones), std::end(kNamedTones), name) != std::end(kNamedTones);
        const std::string tone = named ? name : "`" + name + "`";
        table += "| " + std::string(look.name) + " | `" + FormatSetCommand(look.values) + "` | " + tone + " | " +
                 PlainDecimal(look.vignette) + " | " + look.description + " |\n";
    }
    return table;
}

}  // namespace nitrate::testing
