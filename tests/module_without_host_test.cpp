// A host that exports none of the three functions.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/guarded_buffer.h"
#include "tests/support/plugin_module.h"

namespace nitrate::testing {
namespace {

// With no host functions to bind, the module must still load and answer 256, 0 and 1 as usual. A
// valid command, a bare s and one with zeros must all leave the picture at 50 throughout.
TEST(ModuleWithoutHost, StaysOffAndReturnsItsFixedResults) {
    PluginModule module(TestedModule(NITRATE_MODULE_PATH));
    EXPECT_EQ(module.Initialize("1"), 256);
    GuardedBuffer picture(640 * 480 * 3);
    std::memset(picture.data(), 50, picture.size());
    for (const char* command : {"s,3,2,1,100,150,5", "s", "s,0,0,0,800,800,0"}) {
        EXPECT_EQ(module.Message(command), 0);
        EXPECT_EQ(module.Timer(), 1);
        module.Draw(picture.data());
    }
    for (size_t i = 0; i < picture.size(); ++i) ASSERT_EQ(picture.data()[i], 50);
}

}  // namespace
}  // namespace nitrate::testing
