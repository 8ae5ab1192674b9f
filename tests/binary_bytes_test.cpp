// SPDX-License-Identifier: MIT
// NUL and bytes 0x80..0xFF in place of, and inserted before, every byte of a well-formed pair of
// cases: the run either ends silently or reports two well-formed lines, and the program on its
// real standard streams prints what the run prints in-process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "whole_run.h"

namespace {

const std::string PAIR = "3\nABC\nBCA\nCAD\n4\nMMTT\nMKTT\nMKTW\nMKTM\n";
const char PLACED_BYTES[] = {'\x00', '\x80', '\xc3', '\xff'};

struct placement {
    std::string input;
    std::string what;
};

placement place(char byte, std::size_t position, bool replaces)
{
    std::string input = PAIR;
    if (replaces)
        input[position] = byte;
    else
        input.insert(position, 1, byte);
    return {input, "byte " + std::to_string(static_cast<unsigned char>(byte)) +
                       (replaces ? " replacing byte " : " inserted before byte ") + std::to_string(position)};
}

bool is_nothing_or_two_report_lines(const std::string& report)
{
    static const std::regex two_lines("((0 0 \\?|[1-9][0-9]{0,2} [1-9][0-9]{0,2} [A-Z?])\n){2}");
    return report.empty() || std::regex_match(report, two_lines);
}

std::string contents_of(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(BinaryBytes, EveryPlacementEndsSilentlyOrReportsTwoLines)
{
    for (char byte : PLACED_BYTES)
        for (std::size_t position = 0; position < PAIR.size(); ++position)
            for (bool replaces : {true, false}) {
                const placement p = place(byte, position, replaces);
                const std::string report = run_on(p.input);
                EXPECT_TRUE(is_nothing_or_two_report_lines(report)) << p.what << ": " << report;
            }
}

// The text as one word of sh, whatever it holds: in single quotes, each quote of its own written
// as '\''.
std::string shell_word(const std::string& text)
{
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

TEST(BinaryBytes, TheProgramPrintsWhatTheRunPrintsInProcess)
{
    const char* program = std::getenv("ODD_CELL_PROGRAM");
    ASSERT_NE(nullptr, program) << "ODD_CELL_PROGRAM names the program under test";
    // A folder of the test's own, so that no file of another run or user can be in the way.
    std::string folder_template = ::testing::TempDir() + "odd-cell-binary-bytes-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(&folder_template[0])) << folder_template;
    const std::string folder = folder_template;
    const std::string work = folder + "/";
    const std::string command = shell_word(program) + " < " + shell_word(work + "in") + " > " + shell_word(work + "out") +
                                " 2> " + shell_word(work + "err");

    // A few placements from the sweep: in the first size, in a cell, on the line feed that ends
    // the first case, in the second size and on the last line feed.
    for (char byte : PLACED_BYTES)
        for (std::size_t position : {std::size_t{0}, std::size_t{6}, std::size_t{13}, std::size_t{14}, PAIR.size() - 1}) {
            const placement p = place(byte, position, (position + static_cast<unsigned char>(byte)) % 2 == 0);
            std::ofstream(work + "in", std::ios::binary) << p.input;
            const int status = std::system(command.c_str());
            ASSERT_TRUE(WIFEXITED(status)) << p.what;
            EXPECT_EQ(0, WEXITSTATUS(status)) << p.what;
            EXPECT_EQ("", contents_of(work + "err")) << p.what;
            EXPECT_EQ(run_on(p.input), contents_of(work + "out")) << p.what;
        }
    for (const char* name : {"in", "out", "err"}) std::remove((work + name).c_str());
    EXPECT_EQ(0, rmdir(folder.c_str())) << folder;
}

}  // namespace
