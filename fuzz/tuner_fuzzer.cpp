// Calls the tuner page's engine as its script could, in any order: texts of
// choices and of any bytes, pictures and speck sheets of any claimed size
// with buffers of any size, starts, changes, ticks, draws, frames planned
// and the frames shown. Checks that every text handed back is a text, that
// a frame drawn is opaque and as large as the picture, that a plan's words
// fit the picture, and that the sheet the engine reports can be read in
// full.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/painting/plan_words.h"
#include "tuner/tuner_api.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "tuner check failed: %s\n", what);
    std::abort();
}

void CheckText(const char* text) {
    if (text == nullptr) Fail("a text came back as null");
    (void)std::strlen(text);
}

// Pixel loops stay out of the coverage: they cost more than they tell.
__attribute__((no_sanitize("coverage"), noinline)) uint32_t Sum(const uint8_t* bytes, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum += bytes[i];
    return sum;
}

__attribute__((no_sanitize("coverage"), noinline)) bool Opaque(const uint8_t* rgba, size_t pixels) {
    bool opaque = true;
    for (size_t i = 0; i < pixels; ++i) opaque &= rgba[4 * i + 3] == 0xFF;
    return opaque;
}

__attribute__((no_sanitize("coverage"), noinline)) void Fill(uint8_t* bytes, size_t size, uint8_t fill) {
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(fill + i * 11);
}

// Mostly small pictures: a large one costs a thousand small ones.
int32_t PickSide(FuzzedDataProvider& input) {
    static constexpr int32_t kSides[] = {0, -1, 1, 5, 6, 7, 64, 255, 32641, 32642, 65536, INT32_MAX, INT32_MIN};
    const int pick = input.ConsumeIntegralInRange<int>(0, 63);
    if (pick == 0) return input.PickValueInArray(kSides);
    if (pick == 1) return input.ConsumeIntegralInRange<int32_t>(65, 700);
    if (pick < 10) return input.ConsumeIntegralInRange<int32_t>(33, 64);
    return input.ConsumeIntegralInRange<int32_t>(-2, 32);
}

// Lines as the page writes them, or any bytes.
std::string PickText(FuzzedDataProvider& input) {
    static const char* const kLines[] = {"look=old",      "look=fresh",       "set=s,3,2,1,100,150,5", "weave=7",
                                         "grain=-1",      "specks=2147483647", "sprite=0",             "tone=sepia",
                                         "tone=#336699",  "vignette=0.5",     "scale=auto",            "scale=4",
                                         "seed=0",        "seed=17",          "every-draw=1",          "cells=3",
                                         "startup=1",     "picture=-a b.png", "sheet=s'q.png",         "x",
                                         "made=10010",    "made=",            "draws=5",               "draws=99999",
                                         "tick-rate=25",  "draw-rate=60",     "tick-rate=0",           "resent=1",
                                         "tone-colour=336699"};
    if (input.ConsumeBool()) return input.ConsumeRandomLengthString(80);
    std::string text;
    const int lines = input.ConsumeIntegralInRange<int>(0, 5);
    for (int i = 0; i < lines; ++i) text += std::string(i > 0 ? "\n" : "") + input.PickValueInArray(kLines);
    return text;
}

struct Picture {
    int32_t width = 0, height = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // The engine keeps one state, as a page does: every input starts from a
    // small picture and no sheet, so that it depends on nothing before it.
    TunerSetSheet(0, 0, 0);
    Fill(TunerInput(6 * 6 * 4), 6 * 6 * 4, 0);
    if (TunerSetPicture(6, 6) != 1) Fail("a 6x6 picture was refused");
    TunerText(0);
    Picture picture{6, 6};
    bool started = false;

    // A call that works on a large picture costs as much as a thousand on a
    // small one: a few of them an input.
    int largeCallsLeft = 3;
    while (input.remaining_bytes() > 0) {
        const int call = input.ConsumeIntegralInRange<int>(0, 14);
        const bool works = call == 3 || call == 4 || call == 8 || call == 9 || call == 10;
        if (works && int64_t{picture.width} * picture.height > 64 * 64 && largeCallsLeft-- <= 0) continue;
        switch (call) {
            case 0: {
                const std::string text = PickText(input);
                std::memcpy(TunerText(static_cast<uint32_t>(text.size())), text.data(), text.size());
                break;
            }
            case 1: {
                const int32_t width = PickSide(input), height = PickSide(input);
                // Mostly the buffer the size calls for, as the page makes it.
                const uint64_t bytes = input.ConsumeBool() && width > 0 && height > 0
                                           ? 4 * uint64_t(width) * uint64_t(height)
                                           : input.ConsumeIntegralInRange<uint32_t>(0, 4096);
                if (bytes > 4 * 700 * 700) break;
                Fill(TunerInput(static_cast<uint32_t>(bytes)), bytes, input.ConsumeIntegral<uint8_t>());
                if (input.ConsumeBool()) {
                    CheckText(TunerPictureProblem(width, height));
                    if (TunerSetPicture(width, height) == 1) {
                        picture = {width, height};
                        started = false;
                    }
                } else if (TunerSetSheet(width, height, PickSide(input)) != 1) {
                    CheckText(TunerProblem());
                }
                break;
            }
            case 2:
                if (input.ConsumeIntegralInRange<int>(0, 63) == 0) {  // drawn in code at 640x480: now and then
                    TunerBuiltinPicture();
                    picture = {TunerPictureWidth(), TunerPictureHeight()};
                    started = false;
                }
                break;
            case 3:
                if (TunerStart() == 1) started = true;
                CheckText(TunerProblem());
                break;
            case 4:
                if (TunerChange() == 1) started = true;
                CheckText(TunerProblem());
                break;
            case 5:
                CheckText(TunerCheck());
                break;
            case 6:
                CheckText(TunerResolve());
                CheckText(TunerPreviewCommand());
                break;
            case 7:
                TunerTick();
                if (input.ConsumeBool()) TunerDrawUnseen();
                break;
            case 8:
                TunerPrepare();
                break;
            case 9: {
                TunerDraw();
                if (!started) break;
                const size_t pixels = size_t(picture.width) * size_t(picture.height);
                if (!Opaque(TunerShown(), pixels)) Fail("a drawn frame is not opaque");
                (void)Sum(TunerFrame(), 3 * pixels);
                break;
            }
            case 10: {
                const size_t pixels = size_t(picture.width) * size_t(picture.height);
                if (input.ConsumeBool()) {
                    if (!Opaque(TunerShowSource(), pixels)) Fail("the picture without the effect is not opaque");
                } else {
                    const uint8_t* shown = TunerShowFrame();
                    if (started && !Opaque(shown, pixels)) Fail("a shown frame is not opaque");
                }
                break;
            }
            case 11: {
                const uint8_t* sheet = TunerSheetRgba();
                const size_t bytes = 4 * size_t(TunerSheetWidth()) * size_t(TunerSheetHeight());
                if ((sheet == nullptr) != (bytes == 0) || TunerSheetCells() < 0) Fail("the sheet is not as reported");
                if (sheet != nullptr) (void)Sum(sheet, bytes);
                break;
            }
            case 12:
                if (!(TunerScale() >= 0.25 && TunerScale() <= 32)) Fail("a scale out of range");
                break;
            case 13: {
                // A plan comes with a start, in the words its layout gives the picture's size.
                const int32_t* plan = TunerPlan();
                if ((plan != nullptr) != started) Fail("a plan without a start, or none with one");
                if (plan == nullptr) break;
                using namespace nitrate::frontend;
                const int64_t words = plan_word::kRowGrain + 2 * int64_t{picture.height} + picture.width;
                if (TunerPlanWords() != words || plan[plan_word::kLayout] != kPlanLayout ||
                    plan[plan_word::kWidth] != picture.width || plan[plan_word::kHeight] != picture.height) {
                    Fail("a plan's words do not fit its picture");
                }
                break;
            }
            default:
                (void)TunerTicksBeforeDraw(input.ConsumeIntegral<uint32_t>(), input.ConsumeIntegral<uint32_t>(),
                                           input.ConsumeFloatingPoint<double>());
                CheckText(TunerDescribe());
                (void)TunerStartsAfresh();
        }
    }
    return 0;
}
