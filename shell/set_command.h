#pragma once

#include <cstdint>

namespace nitrate {

struct Plugin;

// Reads one integer at the cursor and steps past it and the character that
// ends it. At the end of the text the cursor stays on the NUL, so every
// later read yields 0. Digits accumulate in wrapping 32-bit arithmetic.
int32_t ReadNumber(const char*& cursor);

// Applies a set command ("s", a separator, six numbers); any other text is
// ignored.
void ApplyMessage(Plugin& plugin, const char* text);

}  // namespace nitrate
