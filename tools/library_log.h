#pragma once

#include <string>

namespace nitrate::tool {

// The video libraries' own messages: none is shown (the tool says what
// matters in a line of its own), and the first error among them is kept, as
// the cause to name when a call fails.
void KeepLibraryMessages();

// The first error a library logged since the last call to
// ForgetLibraryErrors, the cause of those that follow it, as one line
// ("malloc of size 44008576 failed"), or "".
std::string LastLibraryError();
void ForgetLibraryErrors();

}  // namespace nitrate::tool
