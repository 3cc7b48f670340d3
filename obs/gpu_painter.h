#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/painting/speck_sheet.h"

struct gs_effect;
struct gs_effect_param;
struct gs_texture;

namespace nitrate::obs_film {

// The GPU painter in OBS: the effect file made from the painter's painting
// functions, with the plan's words and the speck sheet in textures. Every
// call is made on OBS's graphics thread, or inside obs_enter_graphics.
class GpuPainter {
public:
    explicit GpuPainter(const std::string& effectFile);
    ~GpuPainter();
    GpuPainter(const GpuPainter&) = delete;
    GpuPainter& operator=(const GpuPainter&) = delete;

    // Whether OBS compiled the effect (it logs why not).
    bool Ready() const { return effect_ != nullptr; }
    // The sheet the specks come from, kept on the GPU until another is set.
    void SetSheet(const frontend::SpeckSheet& sheet);
    // The frame's plan (frontend/plan_words.h): its header as the effect's
    // uniforms, the whole of it as a texture.
    void SetPlan(const std::vector<int32_t>& words);
    // The effect to draw the picture with, its inputs set.
    gs_effect* Effect();

private:
    gs_effect_param* Param(const char* name) const;
    void SetInt(const char* name, int32_t value) const;
    void SetInts(const char* name, const int32_t* values, size_t count) const;

    gs_effect* effect_ = nullptr;
    gs_texture* words_ = nullptr;
    int32_t wordRows_ = 0;
    gs_texture* sheet_ = nullptr;
    frontend::RgbaImage sheetShown_;  // what the sheet's texture holds
    std::vector<int32_t> header_;     // the plan's header and specks and scratches
    std::vector<uint8_t> padded_;     // a texture's rows, filled out
};

}  // namespace nitrate::obs_film
