#include "tools/library_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>

namespace nitrate::tool {

namespace {

std::mutex gMutex;
std::string gLastError;

void Keep(void* context, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR) return;
    char line[1024];
    int prefix = 0;
    // Without the "[libx264 @ 0x...]" prefix: the tool names the file.
    av_log_format_line2(nullptr, level, format, arguments, line, sizeof line, &prefix);
    (void)context;
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text.empty()) return;
    const std::lock_guard lock(gMutex);
    gLastError = text;
}

}  // namespace

void KeepLibraryMessages() { av_log_set_callback(Keep); }

std::string LastLibraryError() {
    const std::lock_guard lock(gMutex);
    return gLastError;
}

void ForgetLibraryErrors() {
    const std::lock_guard lock(gMutex);
    gLastError.clear();
}

}  // namespace nitrate::tool
