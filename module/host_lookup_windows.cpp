/*
 * Resolves host exports by name on Windows.
 */
#include <windows.h>

#include "module/host_binding.h"

namespace nitrate {

void* FindHostFunction(const char* name) {
    // Null selects the process's .exe, not this DLL.
    HMODULE program = GetModuleHandleA(nullptr);
    if (program == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(program, name));
}

}  // namespace nitrate
