// The three host functions, exported from the test program itself as the
// real host exports them from its executable. They report to the recorder.
#include <cstdint>

#include "tests/support/fake_host.h"

#if defined(_WIN32)
#define HOST_EXPORT __declspec(dllexport)
#else
#define HOST_EXPORT __attribute__((visibility("default")))
#endif

using nitrate::testing::CurrentHost;

extern "C" {

HOST_EXPORT void NITRATE_HOST_CALL TazuGetWindowSize(int32_t* width, int32_t* height) {
    nitrate::testing::FakeHostServices().getWindowSize(width, height);
}

HOST_EXPORT void NITRATE_HOST_CALL GetSpriteData(int32_t sprite, int32_t* width, int32_t* height,
                                                 int32_t* cells) {
    nitrate::testing::FakeHostServices().getSpriteData(sprite, width, height, cells);
}

HOST_EXPORT void NITRATE_HOST_CALL RenderSprite(int32_t sprite, int32_t cell, int32_t x, int32_t y,
                                                int32_t opacity) {
    nitrate::testing::FakeHostServices().renderSprite(sprite, cell, x, y, opacity);
}

}
