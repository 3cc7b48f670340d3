#include "effect/weave_row.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effect/weave_grain.h"
#include "tests/support/guarded_buffer.h"

namespace nitrate {
namespace {

using testing::GuardedBuffer;

// The twins this build has and this CPU runs; the ones it cannot run are
// named once, so a skipped twin shows in the log.
std::vector<SimdLevel> TwinsOnThisCpu() {
    std::vector<SimdLevel> twins;
    for (SimdLevel level : kSimdLevels) {
        if (level == SimdLevel::Reference) continue;
        if (CpuSupports(level)) {
            twins.push_back(level);
        } else {
            std::printf("not tested here: the %s twin (%s)\n", SimdLevelName(level),
                        WeaveRowFor(level) == WeaveRow_C ? "not in this build" : "this CPU lacks it");
        }
    }
    return twins;
}

uint32_t Dice(uint32_t& state) { return state = NextState(state ^ 0xA5A5A5A5u); }

void Fill(uint8_t* bytes, size_t count, uint32_t& dice) {
    for (size_t i = 0; i < count; ++i) {
        // Many extremes, so that both clamps and the odd-sum case are hit.
        const uint32_t r = Dice(dice);
        bytes[i] = static_cast<uint8_t>(r % 4 == 0 ? (r & 256 ? 255 : 0) : r >> 8);
    }
}

WeaveTables RandomTables(uint32_t& dice) {
    WeaveTables tables{};
    BuildAveragingTable(tables);
    for (int8_t& grain : tables.grain) grain = static_cast<int8_t>(Dice(dice));
    SetFlickerWave(tables, static_cast<int32_t>(Dice(dice) % 100));
    BuildOffsetTable(tables, static_cast<int32_t>(Dice(dice)));
    return tables;
}

TEST(WeaveRowTwins, MatchTheReferenceOnEveryPictureAndShift) {
    const auto twins = TwinsOnThisCpu();
    if (twins.empty()) GTEST_SKIP() << "no vector twin runs on this CPU";
    const int32_t widths[] = {6, 7, 15, 16, 17, 31, 33, 255, 256, 257, 641, 1920};
    constexpr int32_t kHeight = 7;
    uint32_t dice = 17;
    for (int32_t width : widths) {
        const uint32_t columnShifts[] = {0, 1, 2, 5, 10, 11, 32, static_cast<uint32_t>(width) / 2,
                                         static_cast<uint32_t>(width) - 1,
                                         static_cast<uint32_t>(width), 5000};
        const uint32_t rowShifts[] = {0, 1, 3, kHeight - 1, kHeight, 99};
        const ScreenGeometry screen{width, kHeight};
        const size_t bytes = PictureBytes(screen);
        for (uint32_t rowShift : rowShifts) {
            for (uint32_t columnShift : columnShifts) {
                const WeaveTables tables = RandomTables(dice);
                std::vector<uint8_t> input(bytes);
                Fill(input.data(), bytes, dice);
                std::vector<uint8_t> expected = input;
                RandomSource reference;
                Seed(reference, Dice(dice));
                RandomSource twinSource = reference;
                WeaveShifted(tables, reference, rowShift, columnShift, screen, expected.data(),
                             WeaveRow_C);
                for (SimdLevel twin : twins) {
                    for (auto flush : {GuardedBuffer::Flush::AgainstEnd, GuardedBuffer::Flush::AgainstStart}) {
                        GuardedBuffer picture(bytes, flush);
                        std::memcpy(picture.data(), input.data(), bytes);
                        RandomSource source = twinSource;
                        WeaveShifted(tables, source, rowShift, columnShift, screen, picture.data(),
                                     WeaveRowFor(twin));
                        ASSERT_EQ(std::memcmp(picture.data(), expected.data(), bytes), 0)
                            << SimdLevelName(twin) << " width " << width << " shifts " << rowShift
                            << "," << columnShift;
                        ASSERT_EQ(source.state, reference.state);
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
    const WeaveTables tables = RandomTables(dice);
    std::vector<size_t> counts(101);
    for (size_t count = 0; count <= 100; ++count) counts[count] = count;
    // Around one and two periods of the offsets (768 bytes), where the
    // widest twin keeps them in registers.
    for (size_t count : {700, 767, 768, 769, 831, 832, 833, 1535, 1536, 1537, 1601, 2311, 6912}) {
        counts.push_back(count);
    }
    for (size_t count : counts) {
        for (size_t distance : {size_t{0}, size_t{1}, size_t{3}, size_t{31}, size_t{40}}) {
            for (size_t slack : {size_t{0}, size_t{7}, size_t{64}}) {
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
                for (SimdLevel twin : twins) {
                    GuardedBuffer row(input.size());
                    std::copy(input.begin(), input.end(), row.data());
                    WeaveRowFor(twin)(row.data(), row.data() + distance, offsets, count, slack);
                    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), row.data()))
                        << SimdLevelName(twin) << " count " << count << " distance " << distance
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
        for (uint32_t rowShift : {0u, 1u, 3u, 9u}) {
            for (uint32_t columnShift : {0u, 1u, 5u, static_cast<uint32_t>(width)}) {
                const WeaveTables tables = RandomTables(dice);
                const WeaveShifts shifts{rowShift, columnShift};
                uint8_t rowGrain[kHeight];
                for (uint8_t& grain : rowGrain) grain = static_cast<uint8_t>(Dice(dice));
                std::vector<uint8_t> input(bytes);
                Fill(input.data(), bytes, dice);
                std::vector<uint8_t> expected = input;
                uint8_t* const end = expected.data() + bytes;
                WeaveRows(tables, shifts, rowGrain, screen,
                          {0, kHeight, expected.data(), end, expected.data() + rowShift * stride, end}, WeaveRow_C);
                for (SimdLevel twin : twins) {
                    for (int32_t bandRows : {1, 2, 4}) {
                        for (int32_t first = 0; first < kHeight; first += bandRows) {
                            const int32_t last = std::min(first + bandRows, kHeight);
                            const int32_t belowFirst = std::min(first + static_cast<int32_t>(rowShift), kHeight);
                            const int32_t belowEnd = std::min(last + static_cast<int32_t>(rowShift), kHeight);
                            const size_t ownBytes = static_cast<size_t>(last - first) * stride;
                            const size_t belowBytes = static_cast<size_t>(belowEnd - belowFirst) * stride;
                            GuardedBuffer own(ownBytes);
                            GuardedBuffer below(std::max<size_t>(belowBytes, 1));
                            std::memcpy(own.data(), input.data() + static_cast<size_t>(first) * stride, ownBytes);
                            std::memcpy(below.data(), input.data() + static_cast<size_t>(belowFirst) * stride, belowBytes);
                            WeaveRows(tables, shifts, rowGrain, screen,
                                      {first, last, own.data(), own.data() + ownBytes, below.data(),
                                       below.data() + belowBytes},
                                      WeaveRowFor(twin));
                            ASSERT_EQ(std::memcmp(own.data(), expected.data() + static_cast<size_t>(first) * stride,
                                                  ownBytes),
                                      0)
                                << SimdLevelName(twin) << " width " << width << " shifts " << rowShift << ","
                                << columnShift << " band from row " << first << " of " << bandRows;
                        }
                    }
                }
            }
        }
    }
}

void SetForcedLevel(const char* value) {
#if defined(_WIN32)
    _putenv_s("NITRATE_SIMD", value);
#else
    if (*value == '\0') {
        unsetenv("NITRATE_SIMD");
    } else {
        setenv("NITRATE_SIMD", value, 1);
    }
#endif
}

TEST(SimdLevel, TheSettingLowersTheLevelButNeverRaisesItPastTheCpu) {
    SetForcedLevel("");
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
