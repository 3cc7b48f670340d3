#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace nitrate {

// Reads one integer at the cursor and steps past it and the character that
// ends it. At the end of the text the cursor stays on the NUL, so every
// later read yields 0. Digits accumulate in wrapping 32-bit arithmetic.
int32_t ReadNumber(const char*& cursor);

// The six values of a set command, in order: weave, grain, flicker,
// scratches x 100, specks x 100, sprite.
struct SetCommand {
    int32_t weave = 0;
    int32_t grain = 0;
    int32_t flicker = 0;
    int32_t scratchesTimes100 = 0;
    int32_t specksTimes100 = 0;
    int32_t sprite = 0;
};

// Reads a set command ("s", a separator, six numbers); nothing for any other
// text, including a null one. Reading has no effects of its own, so the
// values may be read first and applied afterwards.
std::optional<SetCommand> ReadSetCommand(const char* text);

}  // namespace nitrate
