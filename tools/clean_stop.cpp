#include "tools/clean_stop.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

namespace nitrate::tool {

namespace {

std::mutex gMutex;
std::set<std::string> gTemporaries;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int stop : kStopSignals) sigaddset(&signals, stop);
    return signals;
}

// The signals are blocked in every thread and taken here, where taking a
// lock and removing files is safe, as it is not in a signal handler.
void WaitForStop() {
    const sigset_t signals = StopSignals();
    int stop = 0;
    if (sigwait(&signals, &stop) != 0) return;
    // Held until the tool has ended: a thread about to begin another
    // temporary file waits for that rather than leave it behind.
    gMutex.lock();
    for (const std::string& path : gTemporaries) std::remove(path.c_str());
    // End as the signal would have ended the tool.
    signal(stop, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, stop);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(stop);
    _exit(128 + stop);
}

}  // namespace

void StopCleanly() {
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(WaitForStop).detach();
}

Temporary::Temporary(std::string path) : path_(std::move(path)) {
    const std::lock_guard lock(gMutex);
    gTemporaries.insert(path_);
}

Temporary::~Temporary() {
    const std::lock_guard lock(gMutex);
    gTemporaries.erase(path_);
}

}  // namespace nitrate::tool
