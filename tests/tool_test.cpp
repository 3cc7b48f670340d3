// Runs the nitrate tool as a user would, on small pictures and streams.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/image.h"

namespace nitrate::tool {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int exitCode;
    std::vector<uint8_t> output;
    std::string errors;
};

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("nitrate-tool-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    static std::vector<uint8_t> ReadBytes(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    ToolRun Run(const std::string& arguments, const std::vector<uint8_t>& input = {}) {
        const std::string in = Path("stdin"), out = Path("stdout"), err = Path("stderr");
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(input.data()),
                                                  static_cast<std::streamsize>(input.size()));
        const std::string command = std::string("'") + NITRATE_TOOL_PATH + "' " + arguments + " <'" + in +
                                    "' >'" + out + "' 2>'" + err + "'";
        const int status = std::system(command.c_str());
        const auto errors = ReadBytes(err);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(out),
                std::string(errors.begin(), errors.end())};
    }

    static std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
        std::vector<uint8_t> bytes(size);
        for (uint8_t& byte : bytes) byte = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
        return bytes;
    }

    fs::path folder_;
};

constexpr size_t kFrame = 16 * 8 * 3;

TEST_F(ToolTest, FilterWithIdentitySettingsGivesTheInputBack) {
    const auto input = Noise(5 * kFrame, 1);
    const ToolRun run = Run("filter --size 16x8 --set s,0,0,0,0,0,0", input);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, input);
}

TEST_F(ToolTest, FilterIsReproducibleAndKeepsTheFrameCount) {
    const auto input = Noise(7 * kFrame, 2);
    const ToolRun first = Run("filter --size 16x8 --look old", input);
    const ToolRun again = Run("filter --size 16x8 --look old", input);
    const ToolRun otherSeed = Run("filter --size 16x8 --look old --seed 99", input);
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    EXPECT_EQ(first.output.size(), input.size());
    EXPECT_EQ(first.output, again.output);
    EXPECT_NE(first.output, otherSeed.output);
    EXPECT_NE(first.output, input);
}

struct BadInput {
    const char* name;
    const char* arguments;
    size_t inputBytes;
    int exitCode;
    const char* message;
    size_t outputBytes;
};

class ToolBadInput : public ToolTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(ToolBadInput, FailsWithOneClearLine) {
    const BadInput& c = GetParam();
    std::ofstream(Path("not-a-picture.png")) << "this is text";
    std::string arguments = c.arguments;
    const size_t at = arguments.find("DIR/");
    if (at != std::string::npos) arguments.replace(at, 4, folder_.string() + "/");
    const ToolRun run = Run(arguments, Noise(c.inputBytes, 3));
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
    EXPECT_EQ(run.output.size(), c.outputBytes);
    EXPECT_FALSE(fs::exists(Path("out"))) << "nothing written for bad input";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolBadInput,
    ::testing::Values(
        BadInput{"ShortLastFrame", "filter --size 16x8", 2 * kFrame + 100, 1, "frame 3 is short", 2 * kFrame},
        BadInput{"UnknownOption", "filter --size 16x8 --sharpen", 0, 2, "--sharpen", 0},
        BadInput{"BadSetCommand", "filter --size 16x8 --set S,1,2,3", 0, 1, "is not a set command", 0},
        BadInput{"OverflowingValue", "filter --size 16x8 --set s,1,2,3,4,5,99999999999", 0, 1, "out of range", 0},
        BadInput{"UnknownLook", "filter --size 16x8 --look shiny", 0, 1, "no look named", 0},
        BadInput{"SizeTooSmall", "filter --size 5x8", 0, 1, "outside what the effect supports", 0},
        BadInput{"SizeTooLarge", "filter --size 40000x8", 0, 1, "outside what the effect supports", 0},
        BadInput{"SizeNotASize", "filter --size big", 0, 1, "is not WIDTHxHEIGHT", 0},
        BadInput{"NotAPng", "preview DIR/not-a-picture.png --out DIR/out", 0, 1, "not a readable PNG", 0},
        BadInput{"MissingPicture", "preview DIR/missing.png --out DIR/out", 0, 2, "missing.png", 0},
        BadInput{"ZeroSeed", "preview --seed 0 --out DIR/out", 0, 1, "seed", 0},
        BadInput{"SeedBeforeZero", "preview --seed 1630217319 --out DIR/out", 0, 1, "seed", 0},
        BadInput{"SpriteWithoutCells", "preview --sprite DIR/not-a-picture.png --out DIR/out", 0, 2, "--cells", 0},
        BadInput{"TooFewFrames", "preview --frames 0 --out DIR/out", 0, 1, "--frames", 0}),
    [](const ::testing::TestParamInfo<BadInput>& param) { return std::string(param.param.name); });

TEST_F(ToolTest, PreviewWithIdentitySettingsWritesTheInputFrames) {
    RgbImage picture;
    picture.width = 20;
    picture.height = 12;
    picture.rgb = Noise(20 * 12 * 3, 4);
    WritePngRgb(Path("in.png"), picture);
    const ToolRun run = Run("preview " + Path("in.png") + " --set s,0,0,0,0,0,0 --frames 2 --redraws 1 --out " + Path("out"));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (const char* frame : {"frame-0001.png", "frame-0002.png", "frame-0003.png", "frame-0004.png"}) {
        EXPECT_EQ(ReadPngRgb(Path("out/") + frame).rgb, picture.rgb) << frame;
    }
    EXPECT_FALSE(fs::exists(Path("out/frame-0005.png")));
    EXPECT_GT(ReadPngRgb(Path("out/contact-sheet.png")).width, 20);
    const auto webp = ReadBytes(Path("out/preview.webp"));
    ASSERT_GT(webp.size(), 12u);
    EXPECT_EQ(std::string(webp.begin() + 8, webp.begin() + 12), "WEBP");
}

TEST_F(ToolTest, PreviewRedrawsRepeatTheFrameAndTheSeedFixesTheBytes) {
    // A redraw replays the frame's random choices, but scratches move once
    // after the new frame has painted them: the second and third draws match.
    const std::string arguments = "preview --frames 2 --redraws 2 --look ancient --out ";
    ASSERT_EQ(Run(arguments + Path("a")).exitCode, 0);
    ASSERT_EQ(Run(arguments + Path("b")).exitCode, 0);
    for (const char* frame : {"frame-0001.png", "frame-0004.png", "contact-sheet.png", "preview.webp"}) {
        EXPECT_EQ(ReadBytes(Path("a/") + frame), ReadBytes(Path("b/") + frame)) << frame;
    }
    EXPECT_EQ(ReadPngRgb(Path("a/frame-0002.png")).rgb, ReadPngRgb(Path("a/frame-0003.png")).rgb);
    EXPECT_NE(ReadPngRgb(Path("a/frame-0001.png")).rgb, ReadPngRgb(Path("a/frame-0004.png")).rgb);
}

TEST(PngReading, ConvertsGreyAndSixteenBitAndAlphaToRgb) {
    // A 16-bit grey picture with alpha, written with libpng itself.
    const fs::path path = fs::temp_directory_path() / "nitrate-grey16.png";
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = PNG_FORMAT_LINEAR_Y_ALPHA;
    const uint16_t pixels[] = {65535, 65535, 65535, 0};  // opaque white, then transparent white
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr));
    const RgbImage rgb = ReadPngRgb(path.string());
    fs::remove(path);
    EXPECT_EQ(rgb.width, 2);
    EXPECT_EQ(rgb.rgb, (std::vector<uint8_t>{255, 255, 255, 0, 0, 0}));
}

}  // namespace
}  // namespace nitrate::tool
