// SPDX-License-Identifier: MIT
#include "run_driver.h"
#include "failing_input.h"
#include "failing_output.h"
#include "terminal_input.h"
#include "whole_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Well-formed cases: correct letter B, stray D at 3 3; correct letter K, stray W at 3 4.
const std::string FIRST = "3\nABC\nBCA\nCAD\n";
const std::string SECOND = "4\nMMTT\nMKTT\nMKTW\nMKTM\n";
const std::string ANSWERS = "3 3 B\n3 4 K\n";

struct run_example {
    std::string name;
    std::string input;
    std::string output;
};

void expect_runs(const std::vector<run_example>& examples)
{
    for (const run_example& e : examples) EXPECT_EQ(e.output, run_on(e.input)) << e.name;
}

TEST(Run, ReportsBothCasesOfAWellFormedInput)
{
    expect_runs({
        {"two cases", FIRST + SECOND, ANSWERS},
        {"blank lines and spaces before the sizes", "\n \n\t" + FIRST + "\n\n  " + SECOND, ANSWERS},
        {"sizes with a plus sign", "+" + FIRST + "+" + SECOND, ANSWERS},
        {"grid lines ending in carriage returns", "3\nABC\r\nBCA\r\nCAD\r\n" + SECOND, ANSWERS},
        {"stray cell in the first cell", "3\nDBC\nBCA\nCAB\n" + SECOND, "1 1 A\n3 4 K\n"},
        {"lines longer than the size", "3\nABCZZ\nBCAZZ\nCADZZ\n" + SECOND, ANSWERS},
        {"last line without its line feed", FIRST + "4\nMMTT\nMKTT\nMKTW\nMKTM", ANSWERS},
        {"last line longer than its row, cut by end of input",
         FIRST + "4\nMMTT\nMKTT\nMKTW\nMKTM" + std::string(ROW_CAPACITY + 50, 'Q'), ANSWERS},
        {"a third case never reaches the report", FIRST + SECOND + FIRST, ANSWERS},
        {"text after the second case never reaches the report", FIRST + SECOND + "junk", ANSWERS},
    });
}

TEST(Run, WritesNothingWithoutTwoCompleteCases)
{
    expect_runs({
        {"empty input", "", ""},
        {"only white space", " \n\n\t", ""},
        {"size 2", "2\nAB\nBA\n" + SECOND, ""},
        {"size 263", "263\n" + SECOND, ""},
        {"size 0", "0\n" + FIRST + SECOND, ""},
        {"size -5", "-5\n" + FIRST + SECOND, ""},
        {"size beyond 32 bits", "4294967299\n" + FIRST + SECOND, ""},
        {"a word for the first size", "three\n" + FIRST + SECOND, ""},
        {"a second size of 300", FIRST + "300\n", ""},
        {"a word for the second size", FIRST + "four\n", ""},
        {"end of input after the first case", FIRST, ""},
        {"end of input inside the second case", FIRST + "4\nMMTT\nMK", ""},
        {"end of input before the second case's last line", FIRST + "4\nMMTT\nMKTT\nMKTW\n", ""},
        {"end of input after the second size", FIRST + "4", ""},
        {"an earlier line longer than its row, cut by end of input",
         FIRST + "4\nMMTT\n" + std::string(ROW_CAPACITY + 50, 'Q'), ""},
        {"a first-case line longer than its row, cut by end of input",
         "3\nABC\n" + std::string(ROW_CAPACITY + 50, 'Q'), ""},
        {"carriage return after the first size", "3\r\nABC\nBCA\nCAD\n" + SECOND, ""},
    });
}

TEST(Run, ShiftsTheLinesAfterASeparatorThatIsNotALineFeed)
{
    expect_runs({
        // The size line's carriage return is the separator and its line feed an empty line 1,
        // so the square is "\nBC", "ABC", "BCA": no letter is counted once, and the first
        // case's stray letter D is not in it.
        {"carriage return after the second size", FIRST + "3\r\nABC\nBCA\nCAD\n" + SECOND, "3 3 B\n0 0 ?\n"},
        // The letter after the size is the separator and the rest of the size line is line 1.
        {"letters right after the size", "3xDBC\nBCA\nCAB\n" + SECOND, "1 1 A\n3 4 K\n"},
        {"a space after the size", "3 DBC\nBCA\nCAB\n" + SECOND, "1 1 A\n3 4 K\n"},
    });
}

TEST(Run, CarriesTheAnswerLettersOverToTheSecondCase)
{
    expect_runs({
        {"no single letter in the second case: the first stray letter is searched for",
         FIRST + "4\nDKKK\nMMMM\nMMDM\nMMMM\n", "3 3 B\n3 3 K\n"},
        {"no single letter and no first stray letter in the second square",
         FIRST + "4\nKKKE\nMMMM\nMMEM\nMMMM\n", "3 3 B\n0 0 ?\n"},
        {"no letter counted n-1 in the second case", FIRST + "4\nMMMM\nMMMM\nMMWM\nMMMM\n", "3 3 B\n3 3 B\n"},
        // D, the first square's stray letter, stands twice side by side at the end of the
        // second square: the search must not skip the cell right after a match.
        {"the carried stray letter twice side by side", FIRST + "3\nAAB\nBCC\nCDD\n", "3 3 B\n3 3 A\n"},
    });
}

TEST(Run, CountsTheLettersTheFirstSquareLeftPastAShortLine)
{
    expect_runs({
        // The second square's first line "A" leaves the C of "ABC" in its third cell: the square
        // holds that C once, and no letter twice.
        {"a letter left in the row", FIRST + "3\nA\nAAB\nBBB\n", "3 3 B\n1 3 B\n"},
        // "ABCZZ" leaves a Z in the fifth cell, past the first square and past the line feed of
        // the second square's "MMM".
        {"a letter left past the first square", "3\nABCZZ\nBCA\nCAD\n5\nMMM\nMMMMM\nMMMMM\nMMMMM\nKKKKM\n",
         "3 3 B\n1 5 K\n"},
    });
}

TEST(Run, ReportsACaseWithoutAnAnswerAsRowAndColumnZero)
{
    expect_runs({
        {"no letter counted once or n-1 times", "3\nAAA\nAAA\nAAA\n" + SECOND, "0 0 ?\n3 4 K\n"},
        {"no letter counted n-1 times in the first case", "3\nAAA\nAAA\nAAD\n" + SECOND, "3 3 ?\n3 4 K\n"},
        {"no letter counted once in the first case", "3\nABA\nABA\nAAA\n" + SECOND, "0 0 ?\n3 4 K\n"},
        {"no letters at all", "3\n...\n...\n...\n" + SECOND, "0 0 ?\n3 4 K\n"},
        // Short lines bring never-written bytes, which hold 0, into the square.
        {"short lines", "3\n\n\n\n" + SECOND, "0 0 ?\n3 4 K\n"},
    });
}

// A well-formed case of size n: G fills every row but the last, which holds H n-1 times and
// then J, so its answer is "n n H".
std::string case_of_size(int n)
{
    std::string text = std::to_string(n) + "\n";
    for (int row = 1; row < n; ++row) text += std::string(static_cast<std::size_t>(n), 'G') + "\n";
    return text + std::string(static_cast<std::size_t>(n - 1), 'H') + "J\n";
}

TEST(Run, SolvesEverySizeUpToTheLargest)
{
    expect_runs({
        {"size 27 first", case_of_size(27) + FIRST, "27 27 H\n3 3 B\n"},
        {"size 262 first", case_of_size(MAX_CASE_SIZE) + FIRST, "262 262 H\n3 3 B\n"},
        {"size 262 second", FIRST + case_of_size(MAX_CASE_SIZE), "3 3 B\n262 262 H\n"},
        // A complete square, so only the range test can stop the run.
        {"size 263 with all its lines", case_of_size(MAX_CASE_SIZE + 1) + SECOND, ""},
        {"size 263 second, with all its lines", FIRST + case_of_size(MAX_CASE_SIZE + 1), ""},
    });
}

TEST(Run, IgnoresOtherBytesInTheSquareWhateverTheirColumn)
{
    // Each byte replaces one M or T of the second square's first line in turn; M and T are
    // counted neither once nor n-1 times either way, so the answer must not move.
    std::vector<run_example> examples;
    for (int byte : {0x00, 0x01, 0x7f, 0x80, 0xc3, 0xfe, 0xff}) {
        const std::string name = "byte " + std::to_string(byte);
        for (std::size_t column = 0; column < 4; ++column) {
            std::string line = "MMTT";
            line[column] = static_cast<char>(byte);
            examples.push_back({name + " in column " + std::to_string(column + 1) + " of 4",
                                FIRST + "4\n" + line + "\nMKTT\nMKTW\nMKTM\n", ANSWERS});
        }
        // In the first square a C can make way: B still comes first among the letters counted
        // twice.  Each C stands in another column.
        const std::string square[] = {"ABC", "BCA", "CAD"};
        for (std::size_t row = 0; row < 3; ++row) {
            std::string lines[] = {square[0], square[1], square[2]};
            lines[row][2 - row] = static_cast<char>(byte);
            examples.push_back({name + " in column " + std::to_string(3 - row) + " of 3",
                                "3\n" + lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + SECOND, ANSWERS});
        }
    }
    expect_runs(examples);
}

TEST(Run, ReadsNothingAfterTheSecondCase)
{
    std::istringstream in(FIRST + SECOND + "5\nREST\n");
    EXPECT_EQ(ANSWERS, run_reading(in));
    EXPECT_EQ("5\nREST\n", std::string(std::istreambuf_iterator<char>(in.rdbuf()), {}));
}

TEST(Run, WritesNothingWhenAReadFails)
{
    // Sizes of two digits and with a sign, so that a read can fail inside a size.
    const std::string pair = "  +3\nABC\nBCA\nCAD\n\n04\nMMTT\nMKTT\nMKTW\nMKTM\n";
    const struct {
        const char* where;
        std::size_t failing_byte;
    } named[] = {
        {"before the first size", 0},
        {"inside the first size", pair.find('3')},
        {"at the first separator", pair.find('\n')},
        {"inside the first line", pair.find("BC") + 1},
        {"inside the last line of the first case", pair.find("AD")},
        {"at the blank line before the second size", pair.find("\n\n") + 1},
        {"inside the second size", pair.find('4')},
        {"inside the last line of the second case", pair.rfind('T')},
        {"at the last line feed", pair.size() - 1},
    };
    for (const auto& n : named) EXPECT_EQ("", run_with_read_error(pair, n.failing_byte)) << n.where;
    for (std::size_t failing_byte = 0; failing_byte < pair.size(); ++failing_byte)
        EXPECT_EQ("", run_with_read_error(pair, failing_byte)) << "failing byte " << failing_byte;
}

TEST(Run, AnswersWhenTheReadThatFailsComesAfterTheSecondCase)
{
    EXPECT_EQ(ANSWERS, run_with_read_error(FIRST + SECOND, (FIRST + SECOND).size()));
    EXPECT_EQ(ANSWERS, run_with_read_error(FIRST + SECOND + "junk", (FIRST + SECOND).size()));
}

TEST(Run, NeverCompletesALastLineCutShortByAReadError)
{
    // The end of input completes the cut last line; a read error there must not.
    const std::string cut = FIRST + "4\nMMTT\nMKTT\nMKTW\nMKTM";
    EXPECT_EQ(ANSWERS, run_on(cut));
    EXPECT_EQ("", run_with_read_error(cut, cut.size()));
    const std::string cut_first = "3\nABC\nBCA\nCA";
    EXPECT_EQ("", run_with_read_error(cut_first + "D\n" + SECOND, cut_first.size()));
}

TEST(Run, ReadsNothingOnceATerminalHasGivenTheEndOfInput)
{
    // A terminal gives the end of input once per Ctrl-D and then reads on: what is typed after
    // it must never be read.
    const struct {
        const char* where;
        std::string before_end;
        std::string output;
    } examples[] = {
        {"before any input", "", ""},
        {"after the first size", "3", ""},
        {"after the first size line", "3\n", ""},
        {"inside the first case's last line", "3\nABC\nBCA\nCAD", ""},
        {"after the first case", FIRST, ""},
        {"after the second size", FIRST + "4", ""},
        {"inside a line of the second case", FIRST + "4\nMMTT\nMK", ""},
        {"inside the second case's last line", FIRST + "4\nMMTT\nMKTT\nMKTW\nMKTM", ANSWERS},
    };
    for (const auto& e : examples) {
        terminal_buffer buffer(e.before_end, FIRST + SECOND + FIRST + SECOND);
        std::istream in(&buffer);
        EXPECT_EQ(e.output, run_reading(in)) << e.where;
        EXPECT_FALSE(buffer.read_past_end()) << e.where;
    }
}

TEST(Run, ReportsAnAnswerItCouldNotWrite)
{
    const struct {
        const char* what;
        std::size_t capacity;
        int error;
        std::string errors;
    } examples[] = {
        {"no byte taken", 0, ENOSPC, "odd-cell: cannot write the answer: No space left on device\n"},
        {"the first line taken", 6, EPIPE, "odd-cell: cannot write the answer: Broken pipe\n"},
        {"both lines taken, the flush failing", 64, EIO, "odd-cell: cannot write the answer: Input/output error\n"},
        {"no error number", 0, 0, "odd-cell: cannot write the answer\n"},
    };
    for (const auto& e : examples) {
        // An error number left by an earlier call must not be taken for the write's.
        errno = ENOENT;
        const run_end end = run_with_write_error(FIRST + SECOND, e.capacity, e.error);
        EXPECT_EQ(ANSWER_LOST_STATUS, end.status) << e.what;
        EXPECT_EQ(e.errors, end.errors) << e.what;
    }
}

TEST(Run, NeverFailsForItsOutputWithNothingToWrite)
{
    for (const std::string& input : {std::string(), std::string("x\n"), FIRST, FIRST + "4\nMM"}) {
        const run_end end = run_with_write_error(input, 0, ENOSPC);
        EXPECT_EQ(0, end.status) << input;
        EXPECT_EQ("", end.errors) << input;
    }
}

TEST(PrintReport, WritesOneLinePerSlot)
{
    std::ostringstream out;
    EXPECT_TRUE(print_report({result_slot{262, 1, 'Z'}, result_slot{}}, out));
    EXPECT_EQ("262 1 Z\n0 0 ?\n", out.str());
}

TEST(PrintReport, SaysWhenItsOutputFailed)
{
    failing_output_buffer buffer(64, ENOSPC);
    std::ostream out(&buffer);
    EXPECT_FALSE(print_report({result_slot{3, 3, 'B'}, result_slot{3, 4, 'K'}}, out));
}

}  // namespace
