#include "run_driver.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string run_on(const std::string& input)
{
    std::istringstream in(input);
    std::ostringstream out;
    case_grid grid = {};
    run_odd_cell(in, out, grid);
    return out.str();
}

// Well-formed cases: correct letter B, stray D at 3 3; correct letter K, stray W at 3 4.
const std::string FIRST = "3\nABC\nBCA\nCAD\n";
const std::string SECOND = "4\nMMTT\nMKTT\nMKTW\nMKTM\n";
const std::string ANSWERS = "3 3 B\n3 4 K\n";

struct run_example {
    const char* name;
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
        {"a third case is never read", FIRST + SECOND + FIRST, ANSWERS},
        {"text after the second case is never read", FIRST + SECOND + "junk", ANSWERS},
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

TEST(Run, SolvesSizesBeyondTwentySix)
{
    std::string big_case = "27\n";
    for (int row = 1; row <= 27; ++row) {
        std::string line(27, 'G');
        if (row == 27) line = std::string(26, 'H') + "J";  // H 26 times, J once
        big_case += line + "\n";
    }
    expect_runs({{"size 27 first", big_case + FIRST, "27 27 H\n3 3 B\n"}});
}

TEST(Run, ReadsNothingAfterTheSecondCase)
{
    std::istringstream in(FIRST + SECOND + "5\nREST\n");
    std::ostringstream out;
    case_grid grid = {};
    run_odd_cell(in, out, grid);
    EXPECT_EQ(ANSWERS, out.str());
    EXPECT_EQ("5\nREST\n", std::string(std::istreambuf_iterator<char>(in.rdbuf()), {}));
}

TEST(PrintReport, WritesOneLinePerSlot)
{
    std::ostringstream out;
    print_report({result_slot{262, 1, 'Z'}, result_slot{}}, out);
    EXPECT_EQ("262 1 Z\n0 0 ?\n", out.str());
}

}  // namespace
