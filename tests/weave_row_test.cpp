/*
 * Holds each vector twin of the row weavers to the plain C reference, byte for byte, on random
 * pictures. RandomTables and RandomPlan make the tables and the frame to paint, and Fill makes the
 * picture, all drawing from one seeded Dice state. The reference weaves a copy of the input to
 * give the expected bytes; then every twin gets the same input in a GuardedBuffer, whose protected
 * page turns a step outside the buffer into a crash. The last test leaves pixels aside and checks
 * how the NITRATE_SIMD setting picks a level.
 */
#include "effect/weave_row.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "effect/frame_plan.h"
#include "effect/weave_grain.h"
#include "effect/weave_rgba.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/portable_avx512_twins.h"

namespace nitrate {
namespace {

using testing::GuardedBuffer;

// A twin to hold to the reference: a level's that this CPU runs, or the
// AVX-512 one built on portable intrinsics, which every CPU runs.
struct WeaveTwin {
    const char* name;
    WeaveRowFn row;
    WeaveRgbaRowFn rgba;
};

// The twins this build has and this CPU runs; the ones it cannot run are
// named once, so a skipped twin shows in the log.
std::vector<WeaveTwin> TwinsOnThisCpu() {
    std::vector<WeaveTwin> twins;
    for (SimdLevel level : kSimdLevels) {
        // The reference is what the twins are compared with, so testing it against itself would
        // prove nothing.
        if (level == SimdLevel::Reference) continue;
        if (CpuSupports(level)) {
            twins.push_back({SimdLevelName(level), WeaveRowFor(level), WeaveRgbaRowFor(level)});
        } else {
            // WeaveRowFor answers with WeaveRow_C for a level without a row function of its own,
            // which is how the two reasons for skipping are told apart.
            std::printf("not tested here: the %s twin (%s)\n", SimdLevelName(level),
                        WeaveRowFor(level) == WeaveRow_C ? "not in this build" : "this CPU lacks it");
        }
    }
#if defined(NITRATE_HAVE_PORTABLE_AVX512)
    // Added without asking CpuSupports, so that the AVX-512 logic is tested on CPUs without
    // AVX-512 too.
    twins.push_back({"avx512 on portable intrinsics", WeaveRow_AVX512_Portable, WeaveRgbaRow_AVX512_Portable});
#endif
    return twins;
}

// Advances the caller's state and returns it. Each test starts from a fixed seed, so a failure
// comes back with the same bytes; adding or removing a draw changes all the data after it.
uint32_t Dice(uint32_t& state) { return state = NextState(state ^ 0xA5A5A5A5u); }

void Fill(uint8_t* bytes, size_t count, uint32_t& dice) {
    for (size_t i = 0; i < count; ++i) {
        // Many extremes, so that both clamps and the odd-sum case are hit.
        const uint32_t r = Dice(dice);
        // About one value in four becomes an extreme, and bit 8 picks which: 0x100 gives 255 and
        // 0x1204 gives 0. The others take bits 8 to 15, so 0x1203 gives 0x12.
        bytes[i] = static_cast<uint8_t>(r % 4 == 0 ? (r & 256 ? 255 : 0) : r >> 8);
    }
}

// Tables with random grain and flicker, and a frame of them: its offsets,
// spread as painting reads them.
struct RandomFrame {
    WeaveTables tables{};
    // The 256 offsets before spreading. RandomPlan copies them into a plan and the RGBA tests
    // spread them again in their own layout, so they are kept beside the spread ones in
    // tables.frame.
    int8_t offset[256];
};

// Fills the tables in the order they depend on each other: FrameOffsetTable is handed the tables,
// so grain and flicker are set before it, and SpreadOffsets needs the offsets it writes.
std::unique_ptr<RandomFrame> RandomTables(uint32_t& dice) {
    auto frame = std::make_unique<RandomFrame>();
    WeaveTables& tables = frame->tables;
    BuildAveragingTable(tables);
    for (int8_t& grain : tables.grain) grain = static_cast<int8_t>(Dice(dice));
    // The remainder is taken while the number is still unsigned, so the argument lies between 0
    // and 99 and is never negative.
    SetFlickerWave(tables, static_cast<int32_t>(Dice(dice) % 100));
    FrameOffsetTable(tables, static_cast<int32_t>(Dice(dice)), frame->offset);
    SpreadOffsets(frame->offset, tables.frame);
    return frame;
}

// A frame of these tables with these shifts and random grain indices.
std::unique_ptr<FramePlan> RandomPlan(const RandomFrame& frame, uint32_t rowShift, uint32_t columnShift,
                                      const ScreenGeometry& screen, uint32_t& dice) {
    auto plan = std::make_unique<FramePlan>();
    plan->running = true;
    // Shifts beyond the picture are cut to its size: on a 6 by 7 screen, a row shift of 99 becomes
    // 7 and a column shift of 5000 becomes 6. The tests can therefore ask for oversized shifts
    // without passing them on to the painting code.
    plan->shifts = {std::min(rowShift, static_cast<uint32_t>(screen.height)),
                    std::min(columnShift, static_cast<uint32_t>(screen.width))};
    // One grain index for each row, cut to a byte so that it stays within the 256 offsets. The
    // screen's height must not exceed what rowGrain holds.
    for (int32_t y = 0; y < screen.height; ++y) plan->rowGrain[y] = static_cast<uint8_t>(Dice(dice));
    std::copy(std::begin(frame.offset), std::end(frame.offset), plan->offset);
    return plan;
}

TEST(WeaveRowTwins, MatchTheReferenceOnEveryPictureAndShift) {
    const auto twins = TwinsOnThisCpu();
    if (twins.empty()) GTEST_SKIP() << "no vector twin runs on this CPU";
    // Mostly widths just below, at and just above powers of two, where a vector loop hands over to
    // its tail, with 6 as the smallest and 1920 as a common full width.
    const int32_t widths[] = {6, 7, 15, 16, 17, 31, 33, 255, 256, 257, 641, 1920};
    constexpr int32_t kHeight = 7;
    uint32_t dice = 17;
    for (int32_t width : widths) {
        // Small shifts make the source overlap the bytes being written; a shift of the whole width
        // or more leaves no source column in the row. For narrow widths some values coincide,
        // which only repeats a case with new random data.
        const uint32_t columnShifts[] = {0, 1, 2, 5, 10, 11, 32, static_cast<uint32_t>(width) / 2,
                                         static_cast<uint32_t>(width) - 1,
                                         static_cast<uint32_t>(width), 5000};
        // With seven rows, 6 leaves a single row that has a source below it, 7 leaves none, and 99
        // tests the cut in RandomPlan.
        const uint32_t rowShifts[] = {0, 1, 3, kHeight - 1, kHeight, 99};
        const ScreenGeometry screen{width, kHeight};
        const size_t bytes = PictureBytes(screen);
        for (uint32_t rowShift : rowShifts) {
            for (uint32_t columnShift : columnShifts) {
                const auto frame = RandomTables(dice);
                WeaveTables& tables = frame->tables;
                const auto plan = RandomPlan(*frame, rowShift, columnShift, screen, dice);
                std::vector<uint8_t> input(bytes);
                Fill(input.data(), bytes, dice);
                // In place, as the plug-in's Draw paints it.
                std::vector<uint8_t> expected = input;
                PaintPlanInPlace(*plan, tables, screen, expected.data(), WeaveRow_C, nullptr, nullptr);
                for (const WeaveTwin& twin : twins) {
                    // Flush against the end, a read or write past the last byte faults; flush
                    // against the start, one before the first byte does. One buffer cannot be
                    // exact at both ends, so each twin paints twice.
                    for (auto flush : {GuardedBuffer::Flush::AgainstEnd, GuardedBuffer::Flush::AgainstStart}) {
                        GuardedBuffer picture(bytes, flush);
                        // Painting overwrites its input, so every run needs a fresh copy of the
                        // unwoven picture.
                        std::memcpy(picture.data(), input.data(), bytes);
                        PaintPlanInPlace(*plan, tables, screen, picture.data(), twin.row, nullptr, nullptr);
                        ASSERT_EQ(std::memcmp(picture.data(), expected.data(), bytes), 0)
                            << twin.name << " width " << width << " shifts " << rowShift
                            << "," << columnShift;
                    }
                }
            }
        }
    }
}

TEST(WeaveRowTwins, MatchTheReferenceOnUnalignedRowsOfEveryLength) {
    const auto twins = TwinsOnThisCpu();
    if (twins.empty()) GTEST_SKIP() << "no vector twin runs on this CPU";
    uint32_t dice = 5;
    const auto frame = RandomTables(dice);
    const WeaveTables& tables = frame->tables;
    std::vector<size_t> counts(101);
    // Every length from 0 to 100 covers the empty row, rows shorter than one vector and every tail
    // length for registers of up to 64 bytes.
    for (size_t count = 0; count <= 100; ++count) counts[count] = count;
    // Around one and two periods of the offsets (768 bytes), where the
    // widest twin keeps them in registers.
    for (size_t count : {700, 767, 768, 769, 831, 832, 833, 1535, 1536, 1537, 1601, 2311, 6912}) {
        counts.push_back(count);
    }
    for (size_t count : counts) {
        // How far the source lies ahead of the destination in the same buffer. At 0 they are the
        // same bytes; at 1 or 3 a twin that stores a vector before loading the source bytes under
        // it would read woven bytes.
        for (size_t distance : {size_t{0}, size_t{1}, size_t{3}, size_t{31}, size_t{40}}) {
            for (size_t slack : {size_t{0}, size_t{7}, size_t{64}}) {
                // Starts the offsets on any of a pixel's three colour bytes, so that twins cannot
                // count on an aligned table: count 7, distance 3 and slack 0 give 10 % 3 = 1. All
                // three tables must start at the same place, since they describe the same bytes.
                const size_t start = (count + distance + slack) % 3;
                const WeaveRowOffsets offsets{tables.frame.offset + start, tables.frame.half + start,
                                              tables.frame.oddMask + start,
                                              tables.averaging + 128};
                // The bytes after the source's end stand for the rest of the
                // picture: a twin may look at them but must leave them as they are.
                std::vector<uint8_t> input(count + distance + slack);
                Fill(input.data(), input.size(), dice);
                std::vector<uint8_t> expected = input;
                WeaveRow_C(expected.data(), expected.data() + distance, offsets, count, slack);
                for (const WeaveTwin& twin : twins) {
                    // Exactly as long as the input, so the slack told to the twin is the true
                    // number of readable bytes after the source. With slack 0, a full vector load
                    // past the source's end faults.
                    GuardedBuffer row(input.size());
                    std::copy(input.begin(), input.end(), row.data());
                    twin.row(row.data(), row.data() + distance, offsets, count, slack);
                    // Compares the whole buffer, not just the first `count` bytes, so a write into
                    // the distance or slack bytes fails as well.
                    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), row.data()))
                        << twin.name << " count " << count << " distance " << distance
                        << " slack " << slack;
                }
            }
        }
    }
}

// Rows woven band by band, each band's own rows and the rows its shift reads
// in buffers of their own that end at a protected page, as a painter holds
// them: every twin gives the reference's whole picture.
TEST(WeaveRowTwins, MatchTheReferenceOnBandsWithTheirSourceRowsApart) {
    const auto twins = TwinsOnThisCpu();
    if (twins.empty()) GTEST_SKIP() << "no vector twin runs on this CPU";
    constexpr int32_t kHeight = 9;
    uint32_t dice = 23;
    for (int32_t width : {6, 17, 33, 257, 641}) {
        const ScreenGeometry screen{width, kHeight};
        const size_t stride = RowBytes(screen), bytes = PictureBytes(screen);
        // The shifts go to WeaveRows without the cut RandomPlan makes, so none may exceed the
        // picture: 9 is the full height and the last column shift is the full width.
        for (uint32_t rowShift : {0u, 1u, 3u, 9u}) {
            for (uint32_t columnShift : {0u, 1u, 5u, static_cast<uint32_t>(width)}) {
                const auto frame = RandomTables(dice);
                const WeaveTables& tables = frame->tables;
                const WeaveShifts shifts{rowShift, columnShift};
                uint8_t rowGrain[kHeight];
                for (uint8_t& grain : rowGrain) grain = static_cast<uint8_t>(Dice(dice));
                std::vector<uint8_t> input(bytes);
                Fill(input.data(), bytes, dice);
                std::vector<uint8_t> expected = input;
                uint8_t* const end = expected.data() + bytes;
                // The reference does the picture as one band in place: its source rows begin
                // rowShift rows down and end where the picture ends.
                WeaveRows(tables, shifts, rowGrain, screen,
                          {0, kHeight, expected.data(), end, expected.data() + rowShift * stride, end}, WeaveRow_C);
                for (const WeaveTwin& twin : twins) {
                    for (int32_t bandRows : {1, 2, 4}) {
                        for (int32_t first = 0; first < kHeight; first += bandRows) {
                            const int32_t last = std::min(first + bandRows, kHeight);
                            // The source rows are the band's rows moved down by the shift and cut
                            // at the bottom. With bands of 4 and a shift of 3, rows 4 to 7 read
                            // from rows 7 and 8 only, and the band holding row 8 has no source row
                            // at all.
                            const int32_t belowFirst = std::min(first + static_cast<int32_t>(rowShift), kHeight);
                            const int32_t belowEnd = std::min(last + static_cast<int32_t>(rowShift), kHeight);
                            const size_t ownBytes = static_cast<size_t>(last - first) * stride;
                            const size_t belowBytes = static_cast<size_t>(belowEnd - belowFirst) * stride;
                            GuardedBuffer own(ownBytes);
                            // A band wholly without source rows has belowBytes 0; the buffer still
                            // gets one byte, while the end pointer passed on marks the range as
                            // empty.
                            GuardedBuffer below(std::max<size_t>(belowBytes, 1));
                            std::memcpy(own.data(), input.data() + static_cast<size_t>(first) * stride, ownBytes);
                            // Copied from the input and not from woven bands, because a shifted
                            // row is read as it was before weaving.
                            std::memcpy(below.data(), input.data() + static_cast<size_t>(belowFirst) * stride, belowBytes);
                            // Row numbers and rowGrain stay those of the whole picture; only the
                            // pixel pointers belong to the band.
                            WeaveRows(tables, shifts, rowGrain, screen,
                                      {first, last, own.data(), own.data() + ownBytes, below.data(),
                                       below.data() + belowBytes},
                                      twin.row);
                            ASSERT_EQ(std::memcmp(own.data(), expected.data() + static_cast<size_t>(first) * stride,
                                                  ownBytes),
                                      0)
                                << twin.name << " width " << width << " shifts " << rowShift << ","
                                << columnShift << " band from row " << first << " of " << bandRows;
                        }
                    }
                }
            }
        }
    }
}

// A picture in RGBA woven into another, at every level: each pixel's colour
// bytes as the same picture in RGB woven in place, its fourth byte as it
// came, with the input and output each flush against a protected page.
TEST(WeaveRgbaRow, EveryLevelWeavesTheColoursAsTheRgbPictureAndKeepsTheFourthByte) {
    std::vector<WeaveTwin> twins = TwinsOnThisCpu();
    // The C version of the RGBA row is tested here too, since the expected bytes come from the RGB
    // path. That is also why this test is not skipped when no vector twin runs.
    twins.insert(twins.begin(), {"c", WeaveRow_C, WeaveRgbaRow_C});
    constexpr int32_t kHeight = 7;
    uint32_t dice = 29;
    auto rgbaOffsets = std::make_unique<RgbaFrameOffsets>();
    for (int32_t width : {6, 7, 15, 16, 17, 33, 255, 257, 641, 2400}) {
        const ScreenGeometry screen{width, kHeight};
        const size_t pixels = static_cast<size_t>(width) * kHeight;
        for (uint32_t rowShift : {0u, 1u, 3u, 7u}) {
            for (uint32_t columnShift : {0u, 1u, 5u, static_cast<uint32_t>(width) - 1, static_cast<uint32_t>(width)}) {
                const auto frame = RandomTables(dice);
                WeaveTables& tables = frame->tables;
                // Spreads the same 256 offsets the RGB tables were made from, so both layouts
                // apply equal grain to a pixel.
                SpreadRgbaOffsets(frame->offset, *rgbaOffsets);
                std::vector<uint8_t> rgba(4 * pixels);
                Fill(rgba.data(), rgba.size(), dice);
                std::vector<uint8_t> rgb(3 * pixels);
                // Drops each fourth byte: pixel 2 moves from bytes 8 to 10 of the RGBA picture to
                // bytes 6 to 8 of the RGB one.
                for (size_t p = 0; p < pixels; ++p) std::memcpy(&rgb[3 * p], &rgba[4 * p], 3);
                const auto plan = RandomPlan(*frame, rowShift, columnShift, screen, dice);
                const uint8_t* const rowGrain = plan->rowGrain;
                PaintPlanInPlace(*plan, tables, screen, rgb.data(), WeaveRow_C, nullptr, nullptr);
                std::vector<uint8_t> expected = rgba;
                // Puts the woven colours back over a copy of the RGBA input, which leaves the
                // random fourth bytes in place to be compared.
                for (size_t p = 0; p < pixels; ++p) std::memcpy(&expected[4 * p], &rgb[3 * p], 3);
                for (const WeaveTwin& twin : twins) {
                    for (auto flush : {GuardedBuffer::Flush::AgainstEnd, GuardedBuffer::Flush::AgainstStart}) {
                        GuardedBuffer in(rgba.size(), flush), out(rgba.size(), flush);
                        std::memcpy(in.data(), rgba.data(), rgba.size());
                        // In two parts, as bands: any rows may be woven alone.
                        for (auto [first, end] : {std::pair{3, kHeight}, std::pair{0, 3}}) {
                            // Rows 3 to 6 are woven before rows 0 to 2. The order does not matter
                            // because input and output are separate, so no row reads what another
                            // has written.
                            WeaveRgbaRows(tables.averaging + 128, *rgbaOffsets, plan->shifts, rowGrain,
                                          screen, first, end, in.data(), out.data(), twin.rgba);
                        }
                        ASSERT_EQ(std::memcmp(out.data(), expected.data(), expected.size()), 0)
                            << twin.name << " width " << width << " shifts " << rowShift << ","
                            << columnShift;
                        // The input must come through unchanged, since later rows still read from
                        // it.
                        ASSERT_EQ(std::memcmp(in.data(), rgba.data(), rgba.size()), 0) << twin.name;
                    }
                }
            }
        }
    }
}

// Rows of every length from start positions of every alignment, each of the
// three pictures ending at a protected page; and over the own row itself.
TEST(WeaveRgbaRow, TwinsMatchTheReferenceOnUnalignedRowsOfEveryLength) {
    const auto twins = TwinsOnThisCpu();
    if (twins.empty()) GTEST_SKIP() << "no vector twin runs on this CPU";
    uint32_t dice = 31;
    const auto frame = RandomTables(dice);
    const WeaveTables& tables = frame->tables;
    auto rgbaOffsets = std::make_unique<RgbaFrameOffsets>();
    SpreadRgbaOffsets(frame->offset, *rgbaOffsets);
    std::vector<size_t> lengths(70);
    for (size_t pixels = 0; pixels < lengths.size(); ++pixels) lengths[pixels] = pixels;
    for (size_t pixels : {255, 256, 257, 1023, 2304}) lengths.push_back(pixels);
    for (size_t pixels : lengths) {
        for (size_t skew : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{37}}) {
            // Moves the start by whole pixels, four bytes each, so colour and fourth bytes keep
            // their places in the tables: 255 pixels with skew 3 give 258 % 256 = 2, which is byte
            // 8.
            const size_t grain = (pixels + skew) % 256;
            const WeaveRowOffsets offsets{rgbaOffsets->offset + 4 * grain, rgbaOffsets->half + 4 * grain,
                                          rgbaOffsets->oddMask + 4 * grain, tables.averaging + 128};
            const size_t bytes = 4 * pixels;
            std::vector<uint8_t> own(bytes), shifted(bytes);
            Fill(own.data(), bytes, dice);
            Fill(shifted.data(), bytes, dice);
            std::vector<uint8_t> expected(bytes);
            WeaveRgbaRow_C(expected.data(), own.data(), shifted.data(), offsets, pixels);
            for (const WeaveTwin& twin : twins) {
                // Each start `skew` bytes past a page's beginning, each end at a protected page.
                GuardedBuffer ownRow(bytes + skew), shiftedRow(bytes + skew), outRow(bytes + skew);
                uint8_t* const ownAt = ownRow.data() + skew;
                std::copy(own.begin(), own.end(), ownAt);
                std::copy(shifted.begin(), shifted.end(), shiftedRow.data() + skew);
                twin.rgba(outRow.data() + skew, ownAt, shiftedRow.data() + skew, offsets, pixels);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), outRow.data() + skew))
                    << twin.name << " pixels " << pixels << " skew " << skew;
                // Output and own row may be the same memory, so this weaves in place. It must come
                // after the call above, because it destroys the own row.
                twin.rgba(ownAt, ownAt, shiftedRow.data() + skew, offsets, pixels);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), ownAt))
                    << twin.name << " over its own row, pixels " << pixels << " skew " << skew;
            }
        }
    }
}

// Changes the environment of the whole process, so a level left forced would reach whatever asks
// for one later.
void SetForcedLevel(const char* value) {
#if defined(_WIN32)
    _putenv_s("NITRATE_SIMD", value);
#else
    // Setting an empty value would leave the variable present on POSIX systems, so it is removed
    // instead.
    if (*value == '\0') {
        unsetenv("NITRATE_SIMD");
    } else {
        // The 1 lets a new value replace the one before, which the test below needs as it goes
        // through the levels.
        setenv("NITRATE_SIMD", value, 1);
    }
#endif
}

// Relies on DetectSimdLevel looking at the environment on every call; a result kept from the first
// call would fail here.
TEST(SimdLevel, TheSettingLowersTheLevelButNeverRaisesItPastTheCpu) {
    SetForcedLevel("");
    // Taken before any level is forced, because the checks below use it as the answer for names
    // that cannot be honoured.
    const SimdLevel best = DetectSimdLevel();
    EXPECT_TRUE(CpuSupports(best));
    SetForcedLevel("c");
    EXPECT_EQ(DetectSimdLevel(), SimdLevel::Reference);
    // A level this CPU runs is taken; one it does not leaves the best.
    for (SimdLevel level : kSimdLevels) {
        SetForcedLevel(SimdLevelName(level));
        EXPECT_EQ(DetectSimdLevel(), CpuSupports(level) ? level : best) << SimdLevelName(level);
    }
    SetForcedLevel("sse9");
    EXPECT_EQ(DetectSimdLevel(), best) << "an unknown name lowers nothing";
    SetForcedLevel("");
    EXPECT_EQ(WeaveRowFor(SimdLevel::Reference), WeaveRow_C);
}

}  // namespace
}  // namespace nitrate
