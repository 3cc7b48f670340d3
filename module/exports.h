#pragma once

#include <cstdint>

// The four entry points the host calls, by undecorated name with the C
// calling convention.
#if defined(_WIN32) && !defined(_WIN64)
// A 32-bit host may call with a stack aligned to only 4 bytes; realigning at
// the entry keeps everything below from depending on the caller.
#define NITRATE_ENTRY __cdecl __attribute__((force_align_arg_pointer))
#else
#define NITRATE_ENTRY
#endif

#if defined(_WIN32)
#define NITRATE_EXPORT  // named in the module's .def file
#else
#define NITRATE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
NITRATE_EXPORT int32_t NITRATE_ENTRY Initialize(const char* text);
NITRATE_EXPORT int32_t NITRATE_ENTRY Message(const char* text);
NITRATE_EXPORT int32_t NITRATE_ENTRY Timer();
NITRATE_EXPORT void NITRATE_ENTRY Draw(uint8_t* picture);
}
