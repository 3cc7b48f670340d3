#include "shell/set_command.h"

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

std::optional<SetCommand> ReadSetCommand(const char* text) {
    if (text == nullptr || text[0] != 's') return std::nullopt;  // the only command
    const char* cursor = text + 1;
    if (*cursor != '\0') ++cursor;  // the separator after the "s", whatever it is
    SetCommand command;
    for (int32_t* value : {&command.weave, &command.grain, &command.flicker,
                           &command.scratchesTimes100, &command.specksTimes100, &command.sprite}) {
        *value = ReadNumber(cursor);
    }
    return command;
}

}  // namespace nitrate
