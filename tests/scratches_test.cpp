/*
 * Checks the scratch effect at two levels: the slots that hold live lines, and the painting of one
 * line into 3-byte pixels. Slots are set by hand as age, column, drift and kind, and a count table
 * that leaves nothing to chance steers how many stay live. A new frame passes through
 * DrawScratches, which moves the slots and lists the lines, and PaintScratchRows then paints that
 * list. The random source is part of the contract: tests compare its final state, so an extra,
 * missing or reordered draw fails even where the slots look right.
 */
#include "effect/scratches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

namespace nitrate {
namespace {

// A table that always gives `count`.
CountTable FixedCount(int32_t count) {
    // The count is drawn below 512, so a threshold of 0 is reached by every draw and one of 512 by
    // none. A count of 3 gives 0, 0, 0 and then five times 512.
    CountTable table;
    for (int32_t i = 0; i < 8; ++i) table.threshold[i] = i < count ? 0 : 512;
    return table;
}

// A frame's scratches drawn, then painted over the whole picture, as the
// plug-in's Draw paints them.
void DrawAndPaint(Scratches& scratches, const CountTable& counts, RandomSource& source,
                  const ScreenGeometry& screen, uint8_t* picture, bool newFrame) {
    // The list keeps each line where this frame shows it, while the slot may already have moved
    // on: a slot at column 5 with drift 4 is painted from 5 and left at 9. Paint from the list,
    // not from the slots.
    PaintedScratches painted;
    DrawScratches(scratches, counts, source, screen, newFrame, &painted);
    for (int32_t i = 0; i < painted.count; ++i) PaintScratchRows(painted.line[i], screen, 1, 0, screen.height, picture);
}

// Rows painted per column by one scratch on a mid-grey picture.
std::map<int32_t, int32_t> PaintedRuns(int32_t width, int32_t height, int32_t column, int32_t drift,
                                       int32_t* movedTo = nullptr) {
    ScreenGeometry screen{width, height};
    std::vector<uint8_t> picture(static_cast<size_t>(3 * width * height), 128);
    Scratches scratches;
    scratches.slot[0] = {1, column, drift, 1};
    // The target must match the one live slot and the fixed count. Otherwise the update would fill
    // or free slots, and the picture would no longer show this line alone.
    scratches.target = 1;
    const CountTable one = FixedCount(1);
    RandomSource source;
    Seed(source, 3);
    DrawAndPaint(scratches, one, source, screen, picture.data(), true);
    if (movedTo != nullptr) *movedTo = scratches.slot[0].column;
    std::map<int32_t, int32_t> runs;
    int32_t lastRow = -1;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* pixel = &picture[static_cast<size_t>(3 * (y * width + x))];
            // Mid-grey marks an untouched pixel. A light line adds 64, so a painted one reads 192
            // and cannot be mistaken for it.
            if (pixel[0] == 128) continue;
            EXPECT_EQ(pixel[0], 192);
            // The scan goes row by row, so a second painted pixel in the same row would meet a
            // lastRow equal to y and fail.
            EXPECT_GT(y, lastRow) << "one painted pixel per row";
            lastRow = y;
            ++runs[x];
        }
    }
    return runs;
}

// One line and what it must leave behind: the rows painted in each column, and the slot's column
// after the frame. The map sorts by column, so lines drifting left may list their runs in painting
// order.
struct RunCase {
    int32_t width, height, column, drift;
    std::map<int32_t, int32_t> runs;
    int32_t movedTo;
};

class ScratchRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(ScratchRuns, PaintAndMove) {
    const RunCase& c = GetParam();
    int32_t movedTo = -1;
    EXPECT_EQ(PaintedRuns(c.width, c.height, c.column, c.drift, &movedTo), c.runs);
    EXPECT_EQ(movedTo, c.movedTo);
}

// A line is cut into as many runs as its drift is large, and the rows left over go to the first
// run: 479 rows at drift 4 give 119 each with 3 over, so 122, 119, 119, 119. Drift 0 and drift 1
// both give one full run and differ only in the move. The move wraps around the width though the
// painting stops at the edge: 638 + 5 = 643 becomes column 3.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScratchRuns,
    ::testing::Values(
        RunCase{640, 480, 100, 4, {{100, 120}, {101, 120}, {102, 120}, {103, 120}}, 104},
        RunCase{640, 479, 100, 4, {{100, 122}, {101, 119}, {102, 119}, {103, 119}}, 104},
        RunCase{640, 480, 50, 0, {{50, 480}}, 50}, RunCase{640, 480, 50, 1, {{50, 480}}, 51},
        RunCase{640, 480, 50, -1, {{50, 480}}, 49},
        RunCase{640, 480, 300, -3, {{300, 160}, {299, 160}, {298, 160}}, 297},
        // Past the right edge: stops at the last column.
        RunCase{640, 480, 638, 5, {{638, 96 + 0}, {639, 96}}, 3},
        // Past the left edge: stops at column 1.
        RunCase{640, 480, 2, -5, {{2, 96}, {1, 96}}, 637},
        // From column 0 only the first run is painted.
        RunCase{640, 480, 0, -3, {{0, 160}}, 637},
        RunCase{6, 6, 5, 6, {{5, 1}}, 5}, RunCase{6, 6, 0, -6, {{0, 1}}, 0},
        RunCase{6, 7, 3, 6, {{3, 2}, {4, 1}, {5, 1}}, 3}));

TEST(Scratches, LightAndDarkSaturate) {
    ScreenGeometry screen{6, 6};
    std::vector<uint8_t> picture(6 * 6 * 3, 200);
    // 200 + 64 would be 264, which must stop at 255 and not wrap to 8. Column 2 starts at byte 6,
    // so bytes 6 to 8 are the line and byte 9 is its untouched neighbour.
    PaintScratchRows({2, 0, 0, 1}, screen, 1, 0, 6, picture.data());
    EXPECT_EQ(picture[6], 255);
    std::fill(picture.begin(), picture.end(), 50);
    PaintScratchRows({2, 0, 0, 0}, screen, 1, 0, 6, picture.data());
    EXPECT_EQ(picture[6], 0);
    EXPECT_EQ(picture[8], 0);
    EXPECT_EQ(picture[9], 50);
}

// In the lower three rows the line covers columns 6 and 7, and its third pixel would be column 8.
// Without the stop at the row end it would land in column 0 of the next row, which the row texts
// would show.
TEST(Scratches, WiderLinesRunOnToTheRightAndStopAtTheRowEnd) {
    ScreenGeometry screen{8, 6};
    std::vector<uint8_t> picture(8 * 6 * 3, 100);
    // Drift 2 on 6 rows: 3 rows in column 5, then 3 in column 6, 3 pixels wide.
    PaintScratchRows({5, 0, 2, 1}, screen, 3, 0, 6, picture.data());
    for (int32_t y = 0; y < 6; ++y) {
        std::string row;
        for (int32_t x = 0; x < 8; ++x) row += picture[static_cast<size_t>(3 * (y * 8 + x))] == 164 ? '#' : '.';
        EXPECT_EQ(row, y < 3 ? ".....###" : "......##") << "row " << y;
    }
}

// Only a new frame moves the slot, from 5 to 9. Repeated frames paint from the moved column and
// leave it there, so both show the same columns, yet each adds one to the age: 1, 2, 3, 4.
TEST(Scratches, RepeatedFramesPaintTheMovedLineAndOnlyAge) {
    // W = 20, H = 8, column 5, drift 4: the new frame paints 5..8, then the
    // repeated frames paint 9..12.
    ScreenGeometry screen{20, 8};
    Scratches scratches;
    scratches.slot[3] = {1, 5, 4, 1};
    scratches.target = 1;
    const CountTable one = FixedCount(1);
    RandomSource source;
    Seed(source, 3);
    // Each call paints on a fresh black picture, so the columns found belong to that frame alone.
    // A column is listed once, however many of its rows are painted.
    auto paintedColumns = [&](bool newFrame) {
        std::vector<uint8_t> picture(20 * 8 * 3, 0);
        DrawAndPaint(scratches, one, source, screen, picture.data(), newFrame);
        std::vector<int32_t> columns;
        for (int32_t x = 0; x < 20; ++x) {
            for (int32_t y = 0; y < 8; ++y) {
                if (picture[static_cast<size_t>(3 * (y * 20 + x))] != 0) {
                    columns.push_back(x);
                    break;
                }
            }
        }
        return columns;
    };
    EXPECT_EQ(paintedColumns(true), (std::vector<int32_t>{5, 6, 7, 8}));
    EXPECT_EQ(scratches.slot[3].age, 2);
    EXPECT_EQ(paintedColumns(false), (std::vector<int32_t>{9, 10, 11, 12}));
    EXPECT_EQ(paintedColumns(false), (std::vector<int32_t>{9, 10, 11, 12}));
    EXPECT_EQ(scratches.slot[3].age, 4);
    EXPECT_EQ(scratches.slot[3].column, 9);
}

struct FreeCase {
    std::array<int32_t, kScratchSlots> ages;  // before; 0 is a free slot
    int32_t count;                            // the newly drawn count
    std::array<int32_t, kScratchSlots> left;  // ages after the update
};

class FreeingScratches : public ::testing::TestWithParam<FreeCase> {};

TEST_P(FreeingScratches, FreeTheOldestWithTheHighestSlotWinningTies) {
    const FreeCase& c = GetParam();
    ScreenGeometry screen{640, 480};
    Scratches scratches;
    for (int slot = 0; slot < kScratchSlots; ++slot) {
        scratches.slot[slot] = {c.ages[slot], 10 * slot, 1, 1};
        // The target has to equal the number of live slots, since the update compares it with the
        // new count to decide how many to free.
        scratches.target += c.ages[slot] != 0;
    }
    RandomSource source;
    Seed(source, 8);
    UpdateScratchCount(scratches, FixedCount(c.count), source, screen);
    std::array<int32_t, kScratchSlots> left;
    for (int slot = 0; slot < kScratchSlots; ++slot) left[slot] = scratches.slot[slot].age;
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(scratches.target, c.count);
    // One step from seed 8 is the draw of the count itself. Choosing which slot to free must stay
    // free of chance, or all later random values would shift.
    EXPECT_EQ(source.state, NextState(8)) << "freeing draws nothing beyond the count";
}

INSTANTIATE_TEST_SUITE_P(
    Ages, FreeingScratches,
    ::testing::Values(
        // Slots 2 and 5 tie for the oldest: 5 goes first, then 2.
        FreeCase{{0, 0, 9, 0, 0, 9, 4, 0}, 1, {0, 0, 0, 0, 0, 0, 4, 0}},
        FreeCase{{0, 0, 9, 0, 0, 9, 4, 0}, 2, {0, 0, 9, 0, 0, 0, 4, 0}},
        FreeCase{{3, 0, 0, 0, 0, 0, 0, 3}, 1, {3, 0, 0, 0, 0, 0, 0, 0}},
        FreeCase{{0, 5, 0, 7, 7, 0, 0, 0}, 2, {0, 5, 0, 7, 0, 0, 0, 0}},
        // The oldest goes whatever its slot.
        FreeCase{{8, 2, 2, 0, 0, 0, 0, 2}, 3, {0, 2, 2, 0, 0, 0, 0, 2}}));

TEST(UpdateScratchCount, FillsFreeSlotsFromTheTopWithFourDrawsInOrder) {
    ScreenGeometry screen{640, 480};
    Scratches scratches;
    scratches.slot[7] = {3, 1, 1, 1};
    scratches.target = 1;
    const CountTable three = FixedCount(3);
    RandomSource source;
    Seed(source, 8);
    UpdateScratchCount(scratches, three, source, screen);
    RandomSource expected;
    Seed(expected, 8);
    // This second source replays the draws the update must make: the count first, then column,
    // drift and kind for slot 6, and the same for slot 5, seven in all. Each check below advances
    // it, so their order matters as much as their ranges.
    NextBelow(expected, 512);
    for (int slot : {6, 5}) {
        const ScratchSlot& s = scratches.slot[slot];
        EXPECT_EQ(s.age, 1);
        EXPECT_EQ(s.column, static_cast<int32_t>(NextBelow(expected, 640)));
        // Thirteen values less 6 give a drift from -6 to 6.
        EXPECT_EQ(s.drift, static_cast<int32_t>(NextBelow(expected, 13)) - 6);
        EXPECT_EQ(s.kind, static_cast<int32_t>(NextBelow(expected, 2)));
    }
    EXPECT_EQ(scratches.slot[4].age, 0);
    EXPECT_EQ(scratches.target, 3);
    EXPECT_EQ(source.state, expected.state);
}

TEST(PaintScratchRows, BandByBandPaintsTheWholeLine) {
    // Lines of every drift, wraps at both edges and widths, cut into bands
    // of every height, some cutting runs in two.
    const ScreenGeometry screen{23, 31};
    const size_t rowBytes = RowBytes(screen);
    for (int32_t drift = -6; drift <= 6; ++drift) {
        for (int32_t column : {0, 2, 11, 20, 22}) {
            for (int32_t width : {1, 3}) {
                for (int32_t kind : {0, 1}) {
                    // Works out by hand the excess that goes with a line crossing an edge. On the
                    // left it is the negative column before the wrap, so it must be stored before
                    // the width is added. On the right, column 22 with drift 4 gives 26, which
                    // wraps to 3 with an excess of -3: three of its four runs lie past the last
                    // column.
                    int32_t moved = column + drift, excess = 0;
                    if (moved < 0) excess = moved, moved += screen.width;
                    if (moved >= screen.width) moved -= screen.width, excess = -moved;
                    const PaintedScratch line{column, excess, drift, kind};
                    std::vector<uint8_t> whole(PictureBytes(screen));
                    // A changing pattern, wrapping at 256, makes a band painted at the wrong
                    // offset visible, which a flat colour could hide.
                    for (size_t k = 0; k < whole.size(); ++k) whole[k] = static_cast<uint8_t>(k * 7);
                    const std::vector<uint8_t> before = whole;
                    PaintScratchRows(line, screen, width, 0, screen.height, whole.data());
                    // Keeps the comparison below from passing merely because nothing was painted.
                    ASSERT_NE(whole, before);
                    for (int32_t bandRows : {1, 2, 5, 7, 31}) {
                        std::vector<uint8_t> banded = before;
                        for (int32_t first = 0; first < screen.height; first += bandRows) {
                            // The last band may be short: 31 rows in bands of 7 end with rows 28
                            // to 30.
                            const int32_t end = std::min(first + bandRows, screen.height);
                            // Each band in a buffer of its own, as a painter holds it.
                            std::vector<uint8_t> band(banded.begin() + first * static_cast<ptrdiff_t>(rowBytes),
                                                      banded.begin() + end * static_cast<ptrdiff_t>(rowBytes));
                            // The rows are numbered within the whole picture, with the end
                            // excluded, but the pointer is to the band's own first row. The
                            // painter must therefore find the right run from the picture's row and
                            // the bytes from the band's.
                            PaintScratchRows(line, screen, width, first, end, band.data());
                            std::copy(band.begin(), band.end(), banded.begin() + first * static_cast<ptrdiff_t>(rowBytes));
                        }
                        ASSERT_EQ(banded, whole) << "drift " << drift << " column " << column << " width " << width
                                                 << " bands of " << bandRows;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace nitrate
