// SPDX-License-Identifier: MIT
#include "case_reader.h"
#include "failing_input.h"
#include "terminal_input.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Goes through the stream buffer and not the stream, so it still works once eofbit, failbit or
// badbit is set. It consumes what it returns, so it comes last in a check.
std::string rest_of(std::istream& in)
{
    return std::string(std::istreambuf_iterator<char>(in.rdbuf()), std::istreambuf_iterator<char>());
}

// The bytes of a row up to and including its line feed, or the whole row when it has none.
std::string line_in(const case_grid& grid, int row)
{
    const unsigned char* bytes = grid.rows[row];
    const void* line_feed = std::memchr(bytes, '\n', ROW_CAPACITY);
    // The one added to the offset takes in the line feed itself: for "AB\n" it is found at offset
    // 2 and the length is 3. Bytes after it are left out, so leftovers in the row cannot affect a
    // comparison.
    std::size_t length = line_feed ? static_cast<std::size_t>(static_cast<const unsigned char*>(line_feed) - bytes) + 1
                                   : ROW_CAPACITY;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

TEST(ReadCaseSize, ReadsTheNumberAndLeavesTheByteAfterIt)
{
    // The sizes here include -5, 0-padded numbers and both 32-bit limits: the reader hands back
    // what it parsed, and whether the size suits a grid is left to its caller.
    struct example {
        const char* input;
        std::int32_t size;
        const char* rest;
    } examples[] = {
        {"3\nABC\n", 3, "\nABC\n"},
        {"\n\n  \t\r\n\v\f262\n", 262, "\n"},
        {"+3\n", 3, "\n"},
        {"-5\n", -5, "\n"},
        {"0003 ", 3, " "},
        {"3ABC\n", 3, "ABC\n"},
        {"3\r\n", 3, "\r\n"},
        {"3", 3, ""},
        {"2147483647\n", INT32_MAX, "\n"},
        {"-2147483648\n", INT32_MIN, "\n"},
    };
    for (const example& e : examples) {
        std::istringstream in(e.input);
        EXPECT_EQ(e.size, read_case_size(in)) << e.input;
        // The size read of "3" also meets the end of input and sets eofbit, yet the 3 counts. In
        // the other examples the byte that ended the number must still be there, since
        // read_case_grid discards one byte as the separator.
        EXPECT_EQ(e.rest, rest_of(in)) << e.input;
    }
}

TEST(ReadCaseSize, YieldsASizeOutsideTheRangeForAnythingButANumber)
{
    // Input without digits gives 0, and a number out of range sticks at the nearest limit:
    // 2147483648 is one too many and comes back as 2147483647. None of these results can pass for
    // a valid case size.
    struct example {
        const char* input;
        std::int32_t size;
    } examples[] = {
        {"ABC\n", 0},
        {"-\n", 0},
        {"+", 0},
        {"x3\n", 0},
        {"2147483648\n", INT32_MAX},
        {"99999999999999999999999\n", INT32_MAX},
        {"-2147483649\n", INT32_MIN},
        {"", 0},
        {" \n\t\r\n\v\f", 0},
    };
    for (const example& e : examples) {
        std::istringstream in(e.input);
        EXPECT_EQ(e.size, read_case_size(in)) << e.input;
    }
}

TEST(ReadCaseSize, YieldsNoSizeWhenAReadFails)
{
    // failing_byte counts from 0, so "26" with 1 delivers the 2 and then fails. The result must be
    // 0 and not 2, because a size built from half its digits could look valid.
    const struct {
        const char* input;
        std::size_t failing_byte;
    } examples[] = {
        {"3\n", 0},     // before the size
        {" \n3\n", 1},  // in the white space before it
        {"+3\n", 1},    // after its sign
        {"26\n", 1},    // between its digits
        {"3\n", 1},     // at the byte that ends it
        {"3", 1},       // in place of the end of input
    };
    for (const auto& e : examples) {
        failing_buffer buffer(e.input, e.failing_byte);
        std::istream in(&buffer);
        EXPECT_EQ(0, read_case_size(in)) << e.input << " failing at byte " << e.failing_byte;
    }
}

TEST(ReadCaseSize, NeverReturnsAnEarlierSizeAtEndOfInput)
{
    std::istringstream in("3\n");
    EXPECT_EQ(3, read_case_size(in));
    // The first read leaves the line feed behind. This one skips it as white space, meets the end
    // and records eofbit, so the formatted read stores nothing and the initial 0 is returned.
    EXPECT_EQ(0, read_case_size(in));
}

struct grid_example {
    const char* name;
    std::string input;  // what follows the size
    std::int32_t case_size;
    bool complete;
    std::vector<std::string> lines;  // expected rows, up to and including the line feed
    std::string rest;                // input left unread
};

TEST(ReadCaseGrid, StoresEachLineInItsRow)
{
    // The length is given because the string holds a zero byte, which would otherwise end it after
    // the first line feed. The byte 0xff is included since it must be stored as 255 and not be
    // taken for the end of input.
    const std::string every_byte("\n\0\x80\xff\n\t a\n\x7f\x01Z\n", 13);
    // Twenty bytes more than a row holds, so the row ends up full with no line feed in it, and
    // line_in returns all ROW_CAPACITY bytes.
    const std::string too_long(ROW_CAPACITY + 20, 'Q');
    const std::string full_row(ROW_CAPACITY, 'Q');
    const grid_example examples[] = {
        {"well formed", "\nABC\nBCA\nCAD\n4\n", 3, true, {"ABC\n", "BCA\n", "CAD\n"}, "4\n"},
        {"any separator byte", "xABC\nBCA\nCAD\n", 3, true, {"ABC\n", "BCA\n", "CAD\n"}, ""},
        {"carriage return after the size moves lines down", "\r\nABC\nBCA\nCAD\n", 3, true, {"\n", "ABC\n", "BCA\n"}, "CAD\n"},
        {"space after the size", " 9\nABC\nBCA\nCAD\n", 3, true, {"9\n", "ABC\n", "BCA\n"}, "CAD\n"},
        {"carriage returns ending lines", "\nABC\r\nBCA\r\nCAD\r\n", 3, true, {"ABC\r\n", "BCA\r\n", "CAD\r\n"}, ""},
        {"short and long lines", "\nAB\nBCAXY\n\n", 3, true, {"AB\n", "BCAXY\n", "\n"}, ""},
        {"every byte kept", every_byte, 3, true, {std::string("\0\x80\xff\n", 4), "\t a\n", "\x7f\x01Z\n"}, ""},
        {"last line cut short by end of input", "\nABC\nBCA\nCA", 3, true, {"ABC\n", "BCA\n", "CA\n"}, ""},
        {"last line without its line feed", "\nABC\nBCA\nCAD", 3, true, {"ABC\n", "BCA\n", "CAD\n"}, ""},
        {"long last line cut by end of input", "\nABC\nBCA\n" + too_long, 3, true, {"ABC\n", "BCA\n", full_row}, ""},
    };
    for (const grid_example& e : examples) {
        std::istringstream in(e.input);
        // A fresh zeroed grid for each example, so that rows left by the one before cannot make a
        // comparison succeed.
        case_grid grid = {};
        EXPECT_EQ(e.complete, read_case_grid(in, e.case_size, grid)) << e.name;
        for (std::size_t row = 0; row < e.lines.size(); ++row)
            EXPECT_EQ(e.lines[row], line_in(grid, static_cast<int>(row))) << e.name << ", row " << row;
        // For a complete case the reader stops right after the last line feed, so a following size
        // such as "4\n" is still whole for the next read.
        EXPECT_EQ(e.rest, rest_of(in)) << e.name;
    }
}

TEST(ReadCaseGrid, ReportsEndOfInputOutsideTheLastLine)
{
    // All are read as cases of 3 lines. The third input ends with no byte of its last line read,
    // which is a missing line, whereas "CA" at the same place would count as a line cut short.
    const std::string inputs[] = {
        "",                                               // no separator
        "\n",                                             // no first line
        "\nABC\nBCA\n",                                   // no last line
        "\nABC\nBC",                                      // a line before the last cut short
        "\nABC\n" + std::string(ROW_CAPACITY + 20, 'Q'),  // ... and longer than its row
    };
    for (const std::string& input : inputs) {
        std::istringstream in(input);
        case_grid grid = {};
        EXPECT_FALSE(read_case_grid(in, 3, grid)) << input;
    }
}

TEST(ReadCaseGrid, ReportsAReadErrorAnywhereInTheCase)
{
    // What follows the size: the separator, then three lines, the last cut short.  A read error
    // at any byte, or in place of the end of input, leaves the case incomplete.
    const std::string input = "\nABC\nBCA\nCA";
    // The bound is inclusive: the input has 11 bytes, and failing at 11 replaces the end of input.
    // That round matters most, because an ordinary end there would complete the case.
    for (std::size_t failing_byte = 0; failing_byte <= input.size(); ++failing_byte) {
        failing_buffer buffer(input, failing_byte);
        std::istream in(&buffer);
        case_grid grid = {};
        EXPECT_FALSE(read_case_grid(in, 3, grid)) << "failing byte " << failing_byte;
        // Recorded in the stream, so that no later read is tried.
        EXPECT_TRUE(in.bad()) << "failing byte " << failing_byte;
    }
}

TEST(ReadCaseGrid, ReadsNothingAfterTheEndOfInput)
{
    // A terminal gives the end of input once and then reads on: the reader must stop at it,
    // record it in the stream, and leave what comes after it unread.
    const struct {
        const char* where;
        const char* before_end;
        bool complete;
    } examples[] = {
        {"at the separator", "", false},
        {"before the first line", "\n", false},
        {"inside a line before the last", "\nABC\nBC", false},
        {"inside the last line", "\nABC\nBCA\nCA", true},
    };
    for (const auto& e : examples) {
        // The text after the end is a complete grid of its own, so a reader that carried on past
        // the end would find plausible lines instead of failing by chance.
        terminal_buffer buffer(e.before_end, "\nABC\nBCA\nCAD\n");
        std::istream in(&buffer);
        case_grid grid = {};
        EXPECT_EQ(e.complete, read_case_grid(in, 3, grid)) << e.where;
        EXPECT_TRUE(in.eof()) << e.where;
        EXPECT_FALSE(buffer.read_past_end()) << e.where;
        // The eofbit left by the first call makes this one return before it touches the buffer,
        // even where the first call succeeded.
        EXPECT_FALSE(read_case_grid(in, 3, grid)) << e.where << ", read again";
        EXPECT_EQ(0, read_case_size(in)) << e.where << ", size read after it";
        EXPECT_FALSE(buffer.read_past_end()) << e.where << ", read again";
    }
}

TEST(ReadCaseSize, ReadsNothingAfterTheEndOfInput)
{
    // The end comes in place of the first byte, after white space, and right after a digit. With
    // "3" the first call returns 3 and still sets eofbit, so its result differs between the rounds
    // and is not compared.
    for (const char* before_end : {"", " \n\t", "3"}) {
        terminal_buffer buffer(before_end, "4\nMMTT\n");
        std::istream in(&buffer);
        read_case_size(in);
        EXPECT_TRUE(in.eof()) << before_end;
        EXPECT_EQ(0, read_case_size(in)) << before_end;
        case_grid grid = {};
        // A valid size does not promise a grid: after "3" the stream has already ended, and the
        // grid read must refuse without asking for a separator.
        EXPECT_FALSE(read_case_grid(in, 3, grid)) << before_end;
        EXPECT_FALSE(buffer.read_past_end()) << before_end;
    }
}

TEST(ReadCaseGrid, LeavesRowBytesPastTheLineFeedAsTheyWere)
{
    case_grid grid;
    // A filler other than zero shows both kinds of unwanted write, clearing the rest of a row and
    // storing past the line.
    std::memset(&grid, '.', sizeof grid);
    std::istringstream in("\nA\nBCDE\nF\n");
    ASSERT_TRUE(read_case_grid(in, 3, grid));
    EXPECT_EQ("A\n.", std::string(reinterpret_cast<const char*>(grid.rows[0]), 3));
    EXPECT_EQ("F\n.", std::string(reinterpret_cast<const char*>(grid.rows[2]), 3));
    // A case of 3 lines fills rows 0 to 2, so row 3 must keep its filler.
    EXPECT_EQ('.', grid.rows[3][0]);
}

TEST(ReadCaseGrid, CutsALineLongerThanItsRowAndDropsTheRest)
{
    const std::string too_long(ROW_CAPACITY + 100, 'Q');
    std::istringstream in("\n" + too_long + "\nAB\n" + too_long + "\n7");
    case_grid grid = {};
    ASSERT_TRUE(read_case_grid(in, 3, grid));
    EXPECT_EQ(std::string(ROW_CAPACITY, 'Q'), line_in(grid, 0));
    // "AB" in row 1 shows that the 100 excess bytes of the first line were dropped and not taken
    // as a line of their own.
    EXPECT_EQ("AB\n", line_in(grid, 1));
    EXPECT_EQ(std::string(ROW_CAPACITY, 'Q'), line_in(grid, 2));
    // The excess of the last line must not spill into the row after it.
    EXPECT_EQ(0, grid.rows[3][0]);
    EXPECT_EQ("7", rest_of(in));
}

TEST(ReadCaseGrid, FillsTheLargestCase)
{
    const std::string line(MAX_CASE_SIZE, 'M');
    std::string input = "\n";
    for (int row = 0; row < MAX_CASE_SIZE; ++row) input += line + "\n";
    std::istringstream in(input);
    case_grid grid = {};
    ASSERT_TRUE(read_case_grid(in, MAX_CASE_SIZE, grid));
    // A row needs room for MAX_CASE_SIZE cells and the line feed. With less, the line feed would
    // be dropped and this comparison would fail.
    EXPECT_EQ(line + "\n", line_in(grid, MAX_CASE_SIZE - 1));
    EXPECT_EQ("", rest_of(in));
}

}  // namespace
