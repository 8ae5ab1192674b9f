// SPDX-License-Identifier: MIT
#include "odd_letter_analysis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// A grid whose row r holds lines[r]; every other byte is 0.
case_grid grid_of(const std::vector<std::string>& lines)
{
    case_grid grid = {};
    // Each line is copied by its own size, with no terminator, so a line may hold NUL bytes and a
    // short one leaves the rest of its row at 0. The lines must fit the grid's rows.
    for (std::size_t row = 0; row < lines.size(); ++row)
        std::memcpy(grid.rows[row], lines[row].data(), lines[row].size());
    return grid;
}

// Builds a tally from letter and count pairs. Letters must be capitals, since the index is the
// distance from 'A'; a letter not listed counts 0, and one listed twice keeps its last count.
letter_tally tally_with(const std::vector<std::pair<char, std::int32_t>>& counts)
{
    letter_tally tally = {};
    for (const auto& [letter, count] : counts) tally[static_cast<std::size_t>(letter - 'A')] = count;
    return tally;
}

TEST(TallyLetters, CountsTheCapitalsInsideTheSquare)
{
    // With a side of 3 no group of four cells fits, so tally_letters counts these squares in its
    // leftover loop alone. The string holding a NUL needs its explicit length, and '@', '[' and
    // '`' are the neighbours of the capital and small letter ranges.
    struct example {
        const char* name;
        std::vector<std::string> lines;
        std::int32_t case_size;
        letter_tally expected;
    } examples[] = {
        {"three by three", {"ABC", "BCA", "CAD"}, 3, tally_with({{'A', 3}, {'B', 2}, {'C', 3}, {'D', 1}})},
        {"bytes that are not capitals", {"aZ\n", std::string("\0\x80\xff", 3), "@[`"}, 3, tally_with({{'Z', 1}})},
        {"bytes outside the square", {"ABCD", "ABCD", "ABCD", "ZZZZ"}, 3, tally_with({{'A', 3}, {'B', 3}, {'C', 3}})},
    };
    for (const example& e : examples) EXPECT_EQ(e.expected, tally_letters(grid_of(e.lines), e.case_size)) << e.name;
}

TEST(TallyLetters, IgnoresEveryOtherByteInEveryCell)
{
    // Squares whose cells run through the alphabet; each byte that is not a capital replaces one
    // cell in turn, in every column of sizes that fill the square in whole groups of cells and
    // in sizes that leave some over.
    for (std::int32_t case_size = MIN_CASE_SIZE; case_size <= 9; ++case_size) {
        case_grid letters = {};
        letter_tally all_letters = {};
        for (std::int32_t row = 0; row < case_size; ++row)
            for (std::int32_t column = 0; column < case_size; ++column) {
                // Row 2, column 5 gives 14 + 15 = 29, and 29 % 26 = 3, a 'D'. Steps of 3 keep the
                // letters within a row distinct for up to 9 columns, so a cell counted twice or
                // skipped shows in the tally.
                const std::size_t letter = static_cast<std::size_t>(row * 7 + column * 3) % LETTER_COUNT;
                letters.rows[row][column] = static_cast<unsigned char>('A' + letter);
                ++all_letters[letter];
            }
        for (int byte = 0; byte < 256; ++byte) {
            if (byte >= 'A' && byte <= 'Z') continue;
            for (std::int32_t row = 0; row < case_size; ++row)
                for (std::int32_t column = 0; column < case_size; ++column) {
                    // A fresh copy each time, so that exactly one cell differs from the square
                    // behind all_letters.
                    case_grid grid = letters;
                    const unsigned char replaced = grid.rows[row][column];
                    grid.rows[row][column] = static_cast<unsigned char>(byte);
                    letter_tally expected = all_letters;
                    // The replaced byte is a capital that all_letters counted, so the index is in
                    // range and the count cannot drop below 0.
                    --expected[static_cast<std::size_t>(replaced - 'A')];
                    ASSERT_EQ(expected, tally_letters(grid, case_size))
                        << "byte " << byte << " at row " << row + 1 << ", column " << column + 1 << " of "
                        << case_size;
                }
        }
    }
}

TEST(TallyLetters, StartsFromZeroForEachCase)
{
    const case_grid grid = grid_of({"QQQ", "QQQ", "QQQ"});
    // The result is dropped on purpose: counts carried over from this call would make the next one
    // give 18 instead of 9.
    tally_letters(grid, 3);
    EXPECT_EQ(tally_with({{'Q', 9}}), tally_letters(grid, 3));
}

TEST(PickAnswerLetters, TakesTheFirstLetterInTheAlphabetWithEachCount)
{
    // The correct letter needs a count of case_size - 1: with size 4, both 'Z' and 'C' have 3, and
    // 'C' wins by the alphabet although 'Z' is listed first.
    struct example {
        const char* name;
        letter_tally tally;
        std::int32_t case_size;
        char correct;
        char stray;
    } examples[] = {
        {"one of each", tally_with({{'A', 3}, {'B', 2}, {'C', 3}, {'D', 1}}), 3, 'B', 'D'},
        {"two correct candidates", tally_with({{'Z', 3}, {'C', 3}, {'Y', 1}, {'A', 9}}), 4, 'C', 'Y'},
        {"two stray candidates", tally_with({{'M', 3}, {'X', 1}, {'K', 1}, {'A', 11}}), 4, 'M', 'K'},
        {"Z counts like any letter", tally_with({{'Z', 4}, {'A', 6}, {'B', 5}, {'Y', 1}}), 5, 'Z', 'Y'},
    };
    for (const example& e : examples) {
        // New for each example, so a letter kept from the one before cannot pass for a pick.
        answer_letters letters;
        pick_answer_letters(e.tally, e.case_size, letters);
        EXPECT_EQ(e.correct, letters.correct) << e.name;
        EXPECT_EQ(e.stray, letters.stray) << e.name;
    }
}

TEST(PickAnswerLetters, KeepsALetterTheTallyDoesNotSupply)
{
    answer_letters letters;
    pick_answer_letters(tally_with({{'A', 9}}), 3, letters);
    EXPECT_EQ(UNKNOWN_LETTER, letters.correct);
    EXPECT_EQ(NO_STRAY_LETTER, letters.stray);

    // From here the same letters pass through three calls, as solve_cases carries them from case
    // to case, so the order of the calls matters. With size 3 the counts looked for are 2 and 1,
    // and 4 and 5 match neither.
    letters = {'B', 'D'};
    pick_answer_letters(tally_with({{'E', 4}, {'F', 5}}), 3, letters);
    EXPECT_EQ('B', letters.correct);
    EXPECT_EQ('D', letters.stray);

    // Only the correct letter is replaced: 'E' has 2, while no letter has 1, so 'D' stays.
    pick_answer_letters(tally_with({{'E', 2}, {'F', 7}}), 3, letters);
    EXPECT_EQ('E', letters.correct);
    EXPECT_EQ('D', letters.stray);

    pick_answer_letters(tally_with({{'G', 1}, {'F', 8}}), 3, letters);
    EXPECT_EQ('E', letters.correct);
    EXPECT_EQ('G', letters.stray);
}

TEST(LocateStray, WritesTheLastMatchingCellInRowMajorOrder)
{
    // Rows and columns are expected from 1: the 'Z' at index 5 of the third line is row 3, column
    // 6. In "DAD" the search must go on past the first match to reach column 3.
    const std::string A10(10, 'A');
    struct example {
        const char* name;
        std::vector<std::string> lines;
        std::int32_t case_size;
        char stray;
        std::int32_t row;
        std::int32_t column;
    } examples[] = {
        {"last cell", {"ABC", "BCA", "CAD"}, 3, 'D', 3, 3},
        {"first cell", {"DBC", "BCA", "CAB"}, 3, 'D', 1, 1},
        {"later row beats later column", {"ABD", "DCA", "CAB"}, 3, 'D', 2, 1},
        {"later column in the same row", {"DAD", "ACA", "CAB"}, 3, 'D', 1, 3},
        {"every match", {"DDD", "DDD", "DDD"}, 3, 'D', 3, 3},
        {"middle of a large row", {A10, A10, "AAAAAZAAAA", A10, A10, A10, A10, A10, A10, A10}, 10, 'Z', 3, 6},
    };
    for (const example& e : examples) {
        result_slot slot;
        // The correct letter is only copied into the slot, so 'B' need not occur in the square.
        locate_stray(grid_of(e.lines), e.case_size, e.stray, 'B', slot);
        EXPECT_EQ(e.row, slot.row) << e.name;
        EXPECT_EQ(e.column, slot.column) << e.name;
        EXPECT_EQ('B', slot.letter) << e.name;
    }
}

TEST(LocateStray, LeavesTheSlotWhenNoCellMatches)
{
    // The first two examples search the whole square in vain; the last two return before any
    // search, whatever bytes the square holds.
    struct example {
        const char* name;
        std::vector<std::string> lines;
        char stray;
    } examples[] = {
        {"letter absent", {"ABC", "BCA", "CAB"}, 'D'},
        {"letter only outside the square", {"ABCD", "BCA", "CAB", "DDDD"}, 'D'},
        {"no stray letter yet, unwritten bytes in the square", {"A", "", "AB"}, NO_STRAY_LETTER},
        {"no stray letter yet, a NUL from the input", {std::string("AB\0", 3), "BCA", "CAB"}, NO_STRAY_LETTER},
    };
    for (const example& e : examples) {
        // A search of a square of side 3 could write neither row 7 nor column 8, and the letter
        // passed is 'B', so a write to any field would show.
        result_slot slot = {7, 8, 'X'};
        locate_stray(grid_of(e.lines), 3, e.stray, 'B', slot);
        EXPECT_EQ(7, slot.row) << e.name;
        EXPECT_EQ(8, slot.column) << e.name;
        EXPECT_EQ('X', slot.letter) << e.name;
    }
}

}  // namespace
