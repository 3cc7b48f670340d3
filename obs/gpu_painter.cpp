/*
 * Uploads a frame's plan and the speck sheet as textures and fills in the effect's uniforms.
 * SetPlan sends all the words to the GPU and keeps the leading ones in header_, which Effect later
 * turns into uniforms, so SetPlan has to run before Effect. SetSheet stands apart from the frame's
 * plan and uploads only when the sheet differs from the one shown. Both uploads go through the
 * same padding buffer.
 */
#include "obs/gpu_painter.h"

#include <graphics/graphics.h>

#include <algorithm>
#include <cstring>

#include "effect/scratches.h"
#include "effect/specks.h"
#include "frontend/painting/plan_words.h"
#include "obs/gpu_layout.h"

namespace nitrate::obs_film {

namespace {

// A speck further off the picture than this is as good as infinitely far,
// and keeps the shader's sums clear of 32-bit overflow.
constexpr int32_t kFar = int32_t{1} << 30;

// Rounds up to whole rows: 2048 texels need 1 row, 2049 need 2. No texels still give 1, as a
// texture cannot have zero height.
int32_t RowsFor(size_t texels) {
    return std::max<int32_t>(1, static_cast<int32_t>((texels + kTableSide - 1) / kTableSide));
}

// Fills `padded` with `bytes` and zeros to whole rows of the table side.
const uint8_t* Padded(std::vector<uint8_t>& padded, const void* bytes, size_t size, int32_t rows) {
    // Four bytes go to a texel. Assigning zeros first keeps the tail of an earlier, longer upload
    // out of this one. The rows must come from RowsFor on the same texel count, or the copy would
    // overrun the buffer.
    padded.assign(static_cast<size_t>(rows) * kTableSide * 4, 0);
    std::memcpy(padded.data(), bytes, size);
    return padded.data();
}

}  // namespace

GpuPainter::GpuPainter(const std::string& effectFile) {
    // OBS allocates the message, so bfree releases it. A failed compile leaves effect_ null, which
    // Ready reports.
    char* errors = nullptr;
    effect_ = gs_effect_create_from_file(effectFile.c_str(), &errors);
    bfree(errors);
}

GpuPainter::~GpuPainter() {
    gs_texture_destroy(words_);
    gs_texture_destroy(sheet_);
    gs_effect_destroy(effect_);
}

gs_effect_param* GpuPainter::Param(const char* name) const { return gs_effect_get_param_by_name(effect_, name); }

void GpuPainter::SetInt(const char* name, int32_t value) const { gs_effect_set_int(Param(name), value); }

void GpuPainter::SetInts(const char* name, const int32_t* values, size_t count) const {
    gs_effect_set_val(Param(name), values, count * sizeof(int32_t));
}

void GpuPainter::SetSheet(const frontend::SpeckSheet& sheet) {
    const frontend::RgbaImage& image = sheet.image;
    // Pixels are compared as well as the size, so another sheet of the same size still replaces
    // the texture.
    if (sheet_ != nullptr && image.width == sheetShown_.width && image.height == sheetShown_.height &&
        image.rgba == sheetShown_.rgba) {
        return;
    }
    gs_texture_destroy(sheet_);
    // The pixels are laid flat, whatever the image's own width: 3000 by 100 is 300000 texels, or
    // 147 rows.
    const int32_t rows = RowsFor(image.rgba.size() / 4);
    const uint8_t* data = Padded(padded_, image.rgba.data(), image.rgba.size(), rows);
    sheet_ = gs_texture_create(kTableSide, static_cast<uint32_t>(rows), GS_RGBA_UNORM, 1, &data, 0);
    sheetShown_ = image;
}

void GpuPainter::SetPlan(const std::vector<int32_t>& words) {
    using namespace frontend::plan_word;
    const int32_t rows = RowsFor(words.size());
    const uint8_t* data = Padded(padded_, words.data(), words.size() * sizeof(int32_t), rows);
    // A texture's height is fixed once made, so a new row count needs a new texture. Otherwise the
    // old one is overwritten, which GS_DYNAMIC allows.
    if (words_ == nullptr || rows != wordRows_) {
        gs_texture_destroy(words_);
        words_ = gs_texture_create(kTableSide, static_cast<uint32_t>(rows), GS_RGBA_UNORM, 1, &data, GS_DYNAMIC);
        wordRows_ = rows;
    } else {
        gs_texture_set_image(words_, data, kTableSide * 4, false);
    }
    // The words must number at least kRowGrain. Effect indexes this copy without checking.
    header_.assign(words.begin(), words.begin() + kRowGrain);
}

gs_effect* GpuPainter::Effect() {
    using namespace frontend::plan_word;
    const std::vector<int32_t>& w = header_;
    const int32_t width = w[kWidth], height = w[kHeight];
    const int32_t size[2] = {width, height}, shift[2] = {w[kShiftRows], w[kShiftColumns]};
    SetInts("uSize", size, 2);
    SetInts("uShift", shift, 2);
    SetInt("uRunning", w[kRunning]);
    // A plan that is not running shows no specks. The cap matches the number of uSpeck uniforms
    // the effect declares.
    SetInt("uSpeckCount", w[kRunning] == 1 ? std::min(w[kSpeckCount], kMostSpecks) : 0);
    const int32_t sheetShape[4] = {w[kSheetWidth], w[kSheetHeight], w[kSheetCells], w[kCellWidth]};
    SetInts("uSheetShape", sheetShape, 4);
    SetInt("uOpacity", w[kOpacity]);
    SetInt("uScratchCount", std::min(w[kScratchCount], kScratchSlots));
    SetInt("uScratchWidth", w[kScratchWidth]);
    SetInt("uToneOn", w[kToneOn]);
    const int32_t bend[4] = {w[kBend], w[kBend + 1], w[kBend + 2], 0};
    SetInts("uBend", bend, 4);
    SetInt("uVignetteOn", w[kVignetteOn]);
    // Where each table starts among the words: one entry a row, then one a column. With a 1920 by
    // 1080 picture the second starts 1080 words after kRowGrain and the third 3000 after it.
    const int32_t tables[4] = {kRowGrain, kRowGrain + height, kRowGrain + height + width, kOffsets};
    SetInts("uTables", tables, 4);
    for (int i = 0; i < kMostSpecks; ++i) {
        const int32_t* placed = &w[static_cast<size_t>(kSpecks + 3 * i)];
        // The fourth value only fills out the int4.
        const int32_t speck[4] = {placed[0], std::clamp(placed[1], -kFar, kFar), std::clamp(placed[2], -kFar, kFar), 0};
        SetInts(("uSpeck" + std::to_string(i)).c_str(), speck, 4);
    }
    for (int i = 0; i < kScratchSlots; ++i) {
        SetInts(("uScratch" + std::to_string(i)).c_str(), &w[static_cast<size_t>(kScratches + 4 * i)], 4);
    }
    gs_effect_set_texture(Param("words"), words_);
    gs_effect_set_texture(Param("sheet"), sheet_);
    return effect_;
}

}  // namespace nitrate::obs_film
