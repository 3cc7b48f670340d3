/*
 * Loads a plug-in module for one test from a temporary copy that belongs to this instance, and
 * fills in its four entry points. The constructor makes the copy, loads it, then looks up one
 * export after another; a failed copy, load or lookup ends it with an exception. The destructor
 * unloads the module before it deletes the copy.
 */
#include "tests/support/plugin_module.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace nitrate::testing {

namespace {

std::string PrivateCopy(const std::string& path) {
    // Counts up over the whole process, so process id and number together keep copies apart:
    // process 412 makes name-412-0, then name-412-1.
    static std::atomic<int> serial{0};
    namespace fs = std::filesystem;
    const fs::path source(path);
#if defined(_WIN32)
    const auto process = GetCurrentProcessId();
#else
    const auto process = getpid();
#endif
    const fs::path copy = fs::temp_directory_path() /
                          (source.stem().string() + "-" + std::to_string(process) + "-" +
                           std::to_string(serial++) + source.extension().string());
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
    return copy.string();
}

template <typename Function>
Function Export(void* handle, const char* name) {
#if defined(_WIN32)
    void* address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    void* address = dlsym(handle, name);
#endif
    if (address == nullptr) throw std::runtime_error(std::string("module lacks ") + name);
    return reinterpret_cast<Function>(address);
}

}  // namespace

PluginModule::PluginModule(const std::string& path) : copyPath_(PrivateCopy(path)) {
#if defined(_WIN32)
    handle_ = LoadLibraryA(copyPath_.c_str());
#else
    handle_ = dlopen(copyPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (handle_ == nullptr) throw std::runtime_error("cannot load " + copyPath_);
    Initialize = Export<InitializeFn>(handle_, "Initialize");
    Message = Export<MessageFn>(handle_, "Message");
    Timer = Export<TimerFn>(handle_, "Timer");
    Draw = Export<DrawFn>(handle_, "Draw");
}

PluginModule::~PluginModule() {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
    // Takes the error instead of throwing, since an exception that leaves a destructor ends the
    // program.
    std::error_code ignored;
    std::filesystem::remove(copyPath_, ignored);
}

std::string TestedModule(const char* built) {
    const char* chosen = std::getenv("NITRATE_MODULE");
    // An empty NITRATE_MODULE counts as unset.
    return chosen != nullptr && *chosen != '\0' ? chosen : built;
}

}  // namespace nitrate::testing
