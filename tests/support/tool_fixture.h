#pragma once
// Runs the nitrate tool as a user would, each test in a folder of its own,
// and reads what it wrote with ffmpeg's own tools.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/settings/settings.h"

namespace nitrate::tool {

struct ToolRun {
    int exitCode;
    std::vector<uint8_t> output;
    std::string errors;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ToolTest : public ::testing::Test {
public:
    void SetUp() override {
        // Parameterised names hold a "/": one folder per test, not a tree.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        folder_ = std::filesystem::temp_directory_path() / ("nitrate-tool-test-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    // The tool with these arguments, run in the test's folder.
    ToolRun Run(const std::string& arguments, const std::vector<uint8_t>& input = {}) {
        return Shell(frontend::ShellWord(NITRATE_TOOL_PATH) + " " + arguments, input);
    }

    ToolRun Shell(const std::string& commandLine, const std::vector<uint8_t>& input = {}) {
        const std::string in = Path("stdin"), out = Path("stdout"), err = Path("stderr");
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(input.data()),
                                                  static_cast<std::streamsize>(input.size()));
        const std::string command = "cd " + frontend::ShellWord(folder_.string()) + " && (" + commandLine + ") <" +
                                    frontend::ShellWord(in) + " >" + frontend::ShellWord(out) + " 2>" +
                                    frontend::ShellWord(err);
        const int status = std::system(command.c_str());
        const auto errors = ReadBytes(err);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(out), std::string(errors.begin(), errors.end())};
    }

    std::filesystem::path folder_;
};

inline std::string Probe(ToolTest& test, const std::string& file, const std::string& entries) {
    const ToolRun probe = test.Shell("ffprobe -v error -show_entries " + entries + " -of csv=p=0 " + file);
    return std::string(probe.output.begin(), probe.output.end());
}

// A clip with sound made by ffmpeg in the test's folder.
inline void MakeClip(ToolTest& test, const std::string& name, const std::string& size, const std::string& extra = "") {
    // testsrc takes odd sizes; 4:4:4 H.264 holds them.
    const ToolRun made = test.Shell("ffmpeg -v error -y -f lavfi -i testsrc=size=" + size +
                                    ":rate=25:duration=1.2 -f lavfi -i sine=frequency=440:duration=1.2 -c:v libx264 "
                                    "-pix_fmt yuv444p -c:a aac -shortest made-" + name + " && ffmpeg -v error -y -i made-" +
                                    name + " -c copy " + extra + " " + name);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
}

}  // namespace nitrate::tool
