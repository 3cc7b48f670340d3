#pragma once

#include "shell/host_calls.h"

namespace nitrate {

// Looks a function up by name among the exports of the host's main program.
// One implementation per platform; null when the name is missing.
void* FindHostFunction(const char* name);

// Binds the three functions in the order the host expects to be asked.
HostServices BindHostServices();

}  // namespace nitrate
