#pragma once
// The pack tool tests' shared setting: an input folder with a program, a Unicode name and an empty
// folder, and an output folder that must stay empty whenever the tool refuses.
#include <gtest/gtest.h>

#include "pack_tool_runner.h"
#include "tests/package/test_files.h"

class PackToolTest : public testing::Test {
  protected:
    void SetUp() override {
        Touch(input / "bin" / "setup.exe", "MZ program", 1700000000);
        Touch(input / "caf\u00e9 \u4e2d.txt", std::string(200000, 'x'), 1600000000);
        std::filesystem::create_directories(input / "empty");
        std::filesystem::create_directories(outFolder);
    }

    std::vector<std::string> PackArgs(const std::vector<std::string>& extra) const {
        std::vector<std::string> args = {"pack", "--key", TEST_PRIVATE_KEY, "--program", "bin\\setup.exe"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    Outcome Tool(const std::vector<std::string>& args) const { return RunTool(args, scratch.Path("")); }

    const ScratchFolder scratch;
    const std::filesystem::path input = scratch.Path("input");
    const std::filesystem::path outFolder = scratch.Path("out");
    const std::filesystem::path dataFile = outFolder / "Setup_data";
};
