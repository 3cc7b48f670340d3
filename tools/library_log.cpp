#include "tools/library_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>

namespace nitrate::tool {

namespace {

std::mutex gMutex;
std::string gLastError;  // the first since ForgetLibraryErrors

void Keep(void* context, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR) return;
    char line[1024];
    int prefix = 0;
    // Without the "[libx264 @ 0x...]" prefix: the tool names the file.
    av_log_format_line2(nullptr, level, format, arguments, line, sizeof line, &prefix);
    (void)context;
    // One line, however many the library wrote.
    std::string text;
    for (const char* at = line; *at != 0; ++at) {
        const bool space = *at == '\n' || *at == '\r' || *at == ' ' || *at == '\t';
        if (!space) text += *at;
        else if (!text.empty() && text.back() != ' ') text += ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.empty()) return;
    // The first since the last forgetting: the cause, which the failures
    // it leads to follow.
    const std::lock_guard lock(gMutex);
    if (gLastError.empty()) gLastError = text;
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
