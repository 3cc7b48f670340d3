#include "shell/set_command.h"

#include "shell/plugin.h"

namespace nitrate {

int32_t ReadNumber(const char*& cursor) {
    const bool negative = *cursor == '-';
    if (negative) ++cursor;
    uint32_t value = 0;
    while (*cursor != '\0') {
        const char c = *cursor++;
        if (c < '0' || c > '9') break;  // stepped over: it was the separator
        value = value * 10u + static_cast<uint32_t>(c - '0');
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
}

void ApplyMessage(Plugin& plugin, const char* text) {
    if (text == nullptr || text[0] != 's') return;  // the set command is the only one
    const char* cursor = text + 1;
    if (*cursor != '\0') ++cursor;  // the separator after the "s", whatever it is

    plugin.weaveLevel = static_cast<int32_t>(static_cast<uint32_t>(ReadNumber(cursor)) + 1u);
    BuildGrainTable(plugin.weave, plugin.random, ReadNumber(cursor));
    SetFlickerWave(plugin.weave, ReadNumber(cursor));
    BuildCountTable(plugin.scratchCounts, ReadNumber(cursor));
    BuildCountTable(plugin.speckCounts, ReadNumber(cursor));
    LoadSpeckSprite(plugin.speckSprite, ReadNumber(cursor), plugin.host.getSpriteData);
    // Scratch columns are drawn below the width, so they need a usable screen;
    // without one the effect never runs and the scratches never show.
    if (plugin.screenUsable) {
        UpdateScratchCount(plugin.scratches, plugin.scratchCounts, plugin.random, plugin.screen);
    }
}

}  // namespace nitrate
