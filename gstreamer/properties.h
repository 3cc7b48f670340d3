#pragma once

#include <glib-object.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/settings/effect_settings.h"
#include "frontend/settings/setting_table.h"
#include "frontend/settings/settings.h"

namespace nitrate::gstreamer {

// The element's properties are the rows of the setting table that GStreamer
// takes, in table order: property n + 1 is row n of this list.
const std::vector<const frontend::Setting*>& PropertyRows();

// Installs a property for every row on the element's class: numbers as
// numbers in the setting's own units and limits (the effect's values
// controllable, for GstController's keyframes), the look, set command,
// tone and scale as text, the seed and tone colour as whole numbers.
void InstallProperties(GObjectClass* elementClass);

// What the properties hold: the user's choices as the edit model keeps
// them, and the element's own film rate and switch. Set and read from any
// thread in any state; a value refused changes nothing.
class Properties {
public:
    Properties();

    // Returns why a text was refused, or nothing.
    std::string Set(guint id, const GValue* value);
    void Get(guint id, GValue* value) const;

    // The settings the choices stand for, and whether they changed since
    // this was last asked.
    frontend::EffectSettings TakeSettings(bool& changed);
    double FilmRate() const;
    bool EveryUpdate() const;

private:
    frontend::EffectSettings SettingsLocked() const;

    mutable std::mutex mutex_;
    frontend::Choices chosen_;
    std::vector<std::string> texts_;  // by property: the last text taken
    uint32_t toneColour_ = 0;          // 0xRRGGBB
    double filmRate_ = 0;
    bool everyUpdate_ = false;
    bool changed_ = true;
};

}  // namespace nitrate::gstreamer
