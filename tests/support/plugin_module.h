#pragma once

#include <cstdint>
#include <string>

#include "module/exports.h"

namespace nitrate::testing {

// The built plug-in module, loaded as a host loads it. Each instance loads a
// private copy of the file, so every test starts from a module whose state is
// zero as at load.
class PluginModule {
public:
    using InitializeFn = int32_t(NITRATE_ENTRY*)(const char*);
    using MessageFn = int32_t(NITRATE_ENTRY*)(const char*);
    using TimerFn = int32_t(NITRATE_ENTRY*)();
    using DrawFn = void(NITRATE_ENTRY*)(uint8_t*);

    explicit PluginModule(const std::string& path);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    InitializeFn Initialize = nullptr;
    MessageFn Message = nullptr;
    TimerFn Timer = nullptr;
    DrawFn Draw = nullptr;

private:
    void* handle_ = nullptr;
    std::string copyPath_;
};

// The module the module tests load: the one NITRATE_MODULE names (such as
// the DLL from a release package), else `built`, the one of this build.
std::string TestedModule(const char* built);

}  // namespace nitrate::testing
