#include <dlfcn.h>

#include "module/host_binding.h"

namespace nitrate {

void* FindHostFunction(const char* name) {
    // The handle of the main program stays valid for the life of the process.
    void* program = dlopen(nullptr, RTLD_LAZY);
    return program != nullptr ? dlsym(program, name) : nullptr;
}

}  // namespace nitrate
