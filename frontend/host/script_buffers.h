#pragma once

// What one of our WebAssembly engines and its script hand each other: the
// script writes a picture's or a sheet's bytes and texts into buffers the
// engine hands out, and reads the engine's answers from its memory.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A C function the script calls by `name`; a plain one where the engine is
// built natively, for tests.
#if defined(__wasm__)
#define NITRATE_SCRIPT_EXPORT(name) extern "C" __attribute__((export_name(#name)))
#else
#define NITRATE_SCRIPT_EXPORT(name) extern "C"
#endif

namespace nitrate::frontend {

struct ScriptBuffers {
    std::vector<uint8_t> input;  // RGBA written by the script
    std::string text;            // a text written by the script
    std::string answer;          // the last text handed back, alive until the next

    uint8_t* Input(uint32_t bytes) {
        input.resize(bytes);
        return input.data();
    }
    char* Text(uint32_t bytes) {
        text.assign(bytes, '\0');
        return text.data();
    }
    const char* Answer(std::string given) {
        answer = std::move(given);
        return answer.c_str();
    }
};

}  // namespace nitrate::frontend
