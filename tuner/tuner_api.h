#pragma once

// The tuner engine's functions, as the page calls them (exported from the
// WebAssembly module by these names in lower case with underscores:
// tuner_input, tuner_set_picture, ...). Built natively they are plain C
// functions, so the fuzzer can call them in any order. Every function is
// safe in any order and with any sizes: one that cannot do its work does
// nothing, or returns 0, null or a refusal.
#include <cstdint>

extern "C" {

// Buffers the page writes a picture's RGBA or a text into, of `bytes`.
uint8_t* TunerInput(uint32_t bytes);
char* TunerText(uint32_t bytes);

const char* TunerCheck();
const char* TunerPictureProblem(int32_t width, int32_t height);
int32_t TunerSetPicture(int32_t width, int32_t height);
void TunerBuiltinPicture();
int32_t TunerPictureWidth();
int32_t TunerPictureHeight();

int32_t TunerSetSheet(int32_t width, int32_t height, int32_t cells);
const uint8_t* TunerSheetRgba();
int32_t TunerSheetWidth();
int32_t TunerSheetHeight();
int32_t TunerSheetCells();

int32_t TunerStart();
int32_t TunerChange();
int32_t TunerStartsAfresh();
const char* TunerResolve();
const char* TunerPreviewCommand();
const char* TunerProblem();

void TunerTick();
void TunerPrepare();
void TunerDraw();
uint8_t* TunerFrame();
uint8_t* TunerShown();
uint8_t* TunerShowFrame();
uint8_t* TunerShowSource();
double TunerScale();

const char* TunerDescribe();

// The tool's schedule of ticks and draws; a Draw whose frame is not shown,
// for making the draws since a start again.
uint32_t TunerTicksBeforeDraw(uint32_t tickRate, uint32_t drawRate, double draw);
void TunerDrawUnseen();

// The next frame's plan without painting it (a Draw without the picture),
// with what painting it takes, for a painter of the page's own: words in
// the layout of frontend/painting/plan_words.h, TunerPlanWords() of them,
// or null before a start. The speck sheet is TunerSheetRgba's.
const int32_t* TunerPlan();
int32_t TunerPlanWords();

}  // extern "C"
