/*
 * Fills HostServices with host exports found by name, null where one is missing.
 */
#include "module/host_binding.h"

namespace nitrate {

namespace {
template <typename Function>
Function Lookup(const char* name) {
    // Nothing checks the cast, so name and type must agree.
    return reinterpret_cast<Function>(FindHostFunction(name));
}
}  // namespace

HostServices BindHostServices() {
    HostServices host;
    host.getSpriteData = Lookup<GetSpriteDataFn>("GetSpriteData");
    host.renderSprite = Lookup<RenderSpriteFn>("RenderSprite");
    host.getWindowSize = Lookup<GetWindowSizeFn>("TazuGetWindowSize");
    return host;
}

}  // namespace nitrate
