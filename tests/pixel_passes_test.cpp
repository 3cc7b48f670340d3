// Every twin of our own pixel passes against the reference on random rows of
// many lengths, each row flush against a protected page at its start or at
// its end, so that any read or write past the row faults.
#include "frontend/painting/pixel_passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/support/guarded_buffer.h"
#include "tests/support/portable_avx512_twins.h"

namespace nitrate::frontend {
namespace {

using testing::GuardedBuffer;

std::vector<const PixelPasses*> TwinsHere() {
    std::vector<const PixelPasses*> twins;
    for (SimdLevel level : kSimdLevels) {
        const PixelPasses& passes = PixelPassesFor(level);
        if (&passes == &kPixelPassesReference) {
            if (level != SimdLevel::Reference) std::printf("not tested here: the %s passes\n", SimdLevelName(level));
            continue;
        }
        if (std::find(twins.begin(), twins.end(), &passes) == twins.end()) twins.push_back(&passes);
    }
#if defined(NITRATE_HAVE_PORTABLE_AVX512)
    // The same AVX-512 twins on portable intrinsics, which every CPU runs.
    static const PixelPasses portable = [] {
        PixelPasses passes = kPixelPassesAvx512_Portable;
        passes.name = "avx512 on portable intrinsics";
        return passes;
    }();
    twins.push_back(&portable);
#endif
    return twins;
}

// A xorshift step on the caller's state, so successive calls continue one repeatable sequence.
// From 1 the steps give 8193, 8193 and 270369. The state must not start at 0, which every shift
// and xor would leave at 0.
uint32_t Dice(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t& dice) {
    std::vector<uint8_t> bytes(count);
    // Many extremes, where the curves and the rounding are tested hardest.
    for (uint8_t& byte : bytes) {
        const uint32_t r = Dice(dice);
        // About one draw in five becomes an extreme, with bit 8 choosing which: 5 gives 0 and 260
        // gives 255. Other draws use bits 12 to 19, so 270369 gives 66.
        byte = static_cast<uint8_t>(r % 5 == 0 ? (r & 256 ? 255 : 0) : r >> 12);
    }
    return bytes;
}

// A vignette factor from 0 to 256, the ends often: 256 leaves a byte as it
// is, and a twin may take a shorter way there.
uint16_t RandomFactor(uint32_t& dice) {
    const uint32_t r = Dice(dice);
    return static_cast<uint16_t>(r % 4 == 0 ? (r & 64 ? 256 : 0) : r % 257);
}

std::vector<uint16_t> RandomFactors(size_t count, uint32_t& dice) {
    std::vector<uint16_t> factors(count);
    for (uint16_t& factor : factors) factor = RandomFactor(dice);
    return factors;
}

// A row's random vignette factors: one a pixel, the same one a byte.
struct RandomVignette {
    RandomVignette(size_t pixels, uint32_t& dice) : columns(RandomFactors(pixels, dice)), byteColumns(3 * pixels) {
        for (size_t k = 0; k < byteColumns.size(); ++k) byteColumns[k] = columns[k / 3];
        factors = {columns.data(), byteColumns.data(), RandomFactor(dice)};
    }
    std::vector<uint16_t> columns, byteColumns;
    VignetteRowFactors factors;
};

// Around the blocks of every twin (16, 32 and 64 pixels), and a wide row.
const size_t kPixelCounts[] = {0, 1, 2, 5, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 79, 80, 127, 129, 1921};

// Runs `pass` on a copy of `input` in a guarded buffer flush at `flush`,
// `offset` bytes in (an unaligned start), and returns the bytes.
template <typename Pass>
std::vector<uint8_t> Guarded(const std::vector<uint8_t>& input, GuardedBuffer::Flush flush, Pass pass) {
    GuardedBuffer buffer(input.size(), flush);
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!input.empty()) std::memcpy(buffer.data(), input.data(), input.size());
    pass(buffer.data());
    return {buffer.data(), buffer.data() + input.size()};
}

// One placement catches accesses past the end, the other accesses before the start, so every pass
// has to run with both. Against the end, the row's length also decides the alignment of its first
// byte.
constexpr GuardedBuffer::Flush kFlushes[] = {GuardedBuffer::Flush::AgainstEnd, GuardedBuffer::Flush::AgainstStart};

TEST(PixelPassTwins, ToneAndVignetteMatchTheReference) {
    const auto twins = TwinsHere();
    if (twins.empty()) GTEST_SKIP() << "no twin runs here";
    uint32_t dice = 12345;
    const std::array<int16_t, 3> bendsTable[] = {{0, 0, 0}, {127, 127, 127}, {-127, -127, -127}, {71, 13, -65}, {-127, 0, 127}};
    for (size_t pixels : kPixelCounts) {
        for (std::array<int16_t, 3> bends : bendsTable) {
            for (bool withVignette : {false, true}) {
                if (Dice(dice) % 3 == 0) {
                    for (int16_t& bend : bends) bend = static_cast<int16_t>(static_cast<int32_t>(Dice(dice) % 255) - 127);
                }
                const ToneCurve curve = MakeToneCurve(bends[0], bends[1], bends[2]);
                const auto input = RandomBytes(3 * pixels, dice);
                const RandomVignette random(pixels, dice);
                const VignetteRowFactors vignette = withVignette ? random.factors : VignetteRowFactors{};
                std::vector<uint8_t> expected = input;
                ToneRow_C(expected.data(), pixels, curve, vignette);
                for (const PixelPasses* twin : twins) {
                    for (auto flush : kFlushes) {
                        const auto got = Guarded(input, flush, [&](uint8_t* row) { twin->tone(row, pixels, curve, vignette); });
                        ASSERT_EQ(got, expected) << twin->name << " tone, " << pixels << " pixels, vignette " << withVignette;
                    }
                }
            }
        }
        const auto input = RandomBytes(3 * pixels, dice);
        // One factor a byte: the pass must use each byte's own.
        const auto columns = RandomFactors(3 * pixels, dice);
        const VignetteRowFactors vignette{columns.data(), columns.data(), RandomFactor(dice)};
        std::vector<uint8_t> expected = input;
        VignetteRow_C(expected.data(), pixels, vignette);
        for (const PixelPasses* twin : twins) {
            for (auto flush : kFlushes) {
                const auto got = Guarded(input, flush, [&](uint8_t* row) { twin->vignette(row, pixels, vignette); });
                ASSERT_EQ(got, expected) << twin->name << " vignette, " << pixels << " pixels";
            }
        }
    }
}

// Toning 4-byte pixels gives each pixel's colours as toning the same pixels
// at 3 bytes and keeps the fourth byte, in the reference and in every twin.
TEST(PixelPassTwins, ToneOnFourBytePixelsMatchesTheThreeBytePass) {
    std::vector<const PixelPasses*> passes = TwinsHere();
    // The reference table's own 4-byte pass is checked too, against the 3-byte one, so this test
    // has work to do even where no twin runs.
    passes.insert(passes.begin(), &kPixelPassesReference);
    uint32_t dice = 777;
    const std::array<int16_t, 3> bendsTable[] = {{0, 0, 0}, {127, 127, 127}, {-127, -127, -127}, {71, 13, -65}};
    for (size_t pixels : kPixelCounts) {
        for (std::array<int16_t, 3> bends : bendsTable) {
            for (bool withVignette : {false, true}) {
                const ToneCurve curve = MakeToneCurve(bends[0], bends[1], bends[2]);
                const auto input = RandomBytes(4 * pixels, dice);
                const RandomVignette random(pixels, dice);
                const VignetteRowFactors vignette = withVignette ? random.factors : VignetteRowFactors{};
                std::vector<uint8_t> rgb(3 * pixels);
                for (size_t p = 0; p < pixels; ++p) std::memcpy(&rgb[3 * p], &input[4 * p], 3);
                ToneRow_C(rgb.data(), pixels, curve, vignette);
                // Starting from the input keeps every fourth byte; the loop below then replaces
                // just the three colour bytes of each pixel.
                std::vector<uint8_t> expected = input;
                for (size_t p = 0; p < pixels; ++p) std::memcpy(&expected[4 * p], &rgb[3 * p], 3);
                for (const PixelPasses* pass : passes) {
                    for (auto flush : kFlushes) {
                        const auto got =
                            Guarded(input, flush, [&](uint8_t* row) { pass->toneRgba(row, pixels, curve, vignette); });
                        ASSERT_EQ(got, expected) << pass->name << " tone of 4-byte pixels, " << pixels
                                                 << " pixels, vignette " << withVignette;
                    }
                }
            }
        }
    }
}

TEST(PixelPassTwins, ConversionsMatchTheReferenceAndKeepTheAlpha) {
    const auto twins = TwinsHere();
    if (twins.empty()) GTEST_SKIP() << "no twin runs here";
    uint32_t dice = 777;
    for (size_t pixels : kPixelCounts) {
        const auto rgba = RandomBytes(4 * pixels, dice);
        const auto rgb = RandomBytes(3 * pixels, dice);
        std::vector<uint8_t> expectedRgb(3 * pixels), expectedRgba(4 * pixels);
        RgbaToRgb_C(rgba.data(), expectedRgb.data(), pixels);
        RgbToRgba_C(rgb.data(), rgba.data(), expectedRgba.data(), pixels);
        for (const PixelPasses* twin : twins) {
            for (auto flush : kFlushes) {
                // Each buffer flush against its own guard page.
                GuardedBuffer from(rgba.size(), flush), alpha(rgba.size(), flush), source(rgb.size(), flush);
                if (pixels > 0) {
                    std::memcpy(from.data(), rgba.data(), rgba.size());
                    std::memcpy(alpha.data(), rgba.data(), rgba.size());
                    std::memcpy(source.data(), rgb.data(), rgb.size());
                }
                // The fill makes a byte the pass forgot to write visible. Zero would hide many of
                // them, because the random rows contain so many zeros.
                const auto toRgb = Guarded(std::vector<uint8_t>(3 * pixels, 0xCD), flush,
                                           [&](uint8_t* out) { twin->rgbaToRgb(from.data(), out, pixels); });
                ASSERT_EQ(toRgb, expectedRgb) << twin->name << " to RGB, " << pixels << " pixels";
                const auto toRgba = Guarded(std::vector<uint8_t>(4 * pixels, 0xCD), flush,
                                            [&](uint8_t* out) { twin->rgbToRgba(source.data(), alpha.data(), out, pixels); });
                ASSERT_EQ(toRgba, expectedRgba) << twin->name << " to RGBA, " << pixels << " pixels";
            }
        }
    }
}

// The twin tests only compare with the reference, so here the reference itself is held to fixed
// numbers. Black and white stay put while mid grey takes the tint.
TEST(PixelPasses, TheReferenceTonesMidGreyToTheColourAndDarkensByBothFactors) {
    uint8_t grey[] = {128, 128, 128, 0, 0, 0, 255, 255, 255};
    ToneRow_C(grey, 3, MakeToneCurve(71, 13, -65), {});  // sepia's bends
    EXPECT_EQ(std::vector<uint8_t>(grey, grey + 9), (std::vector<uint8_t>{163, 134, 95, 0, 0, 0, 255, 255, 255}));
    uint8_t bytes[] = {200, 200, 255};
    const uint16_t columns[] = {256, 128, 256};
    VignetteRow_C(bytes, 1, {columns, columns, 128});
    // Each byte is scaled by its own factor and the row's 128, both out of 256: 200 x 256 x 128 /
    // 65536 = 100, 200 x 128 x 128 / 65536 = 50, and 255 gives 127.5, which is cut to 127.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 3), (std::vector<uint8_t>{100, 50, 127}));
}

}  // namespace
}  // namespace nitrate::frontend
