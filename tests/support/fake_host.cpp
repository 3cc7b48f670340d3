/*
 * Plays the host's part in tests: three plain functions answer from one process-wide recorder and
 * log the calls they get. A test resets the recorder, passes the function table to the code it
 * runs, then reads the record.
 */
#include "tests/support/fake_host.h"

namespace nitrate::testing {

namespace {

void NITRATE_HOST_CALL FakeGetWindowSize(int32_t* width, int32_t* height) {
    ++CurrentHost().windowSizeCalls;
    *width = CurrentHost().width;
    *height = CurrentHost().height;
}

void NITRATE_HOST_CALL FakeGetSpriteData(int32_t sprite, int32_t* width, int32_t* height,
                                         int32_t* cells) {
    FakeHost& host = CurrentHost();
    host.requests.push_back({sprite});
    // The request is already recorded here, so with filling off the caller's three values merely
    // stay as they were.
    if (!host.fillSpriteData) return;
    *width = host.spriteWidth;
    *height = host.spriteHeight;
    *cells = host.spriteCells;
}

void NITRATE_HOST_CALL FakeRenderSprite(int32_t sprite, int32_t cell, int32_t x, int32_t y,
                                        int32_t opacity) {
    CurrentHost().draws.push_back({sprite, cell, x, y, opacity});
}

}  // namespace

FakeHost& CurrentHost() {
    static FakeHost host;
    return host;
}

FakeHost& ResetHost(int32_t width, int32_t height) {
    FakeHost& host = CurrentHost();
    // Assigning over the static object restores the defaults and empties the records, while
    // references taken earlier still point at it.
    host = FakeHost{};
    host.width = width;
    host.height = height;
    return host;
}

HostServices FakeHostServices() {
    return HostServices{FakeGetSpriteData, FakeRenderSprite, FakeGetWindowSize};
}

}  // namespace nitrate::testing
