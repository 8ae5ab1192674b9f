// SPDX-License-Identifier: MIT
// The state one run of odd-cell keeps from its start to its end: the grid of the current case,
// the answer letters carried from case to case, and one result slot per case.
#ifndef ODD_CELL_RUN_STATE_H
#define ODD_CELL_RUN_STATE_H

#include <array>
#include <cstddef>
#include <cstdint>

// Sizes that keep a run going; any other size ends it.
constexpr std::int32_t MIN_CASE_SIZE = 3;
constexpr std::int32_t MAX_CASE_SIZE = 262;

// Cases read before the report is printed.
constexpr std::size_t CASES_PER_RUN = 2;

// A row holds the longest line that is kept, MAX_CASE_SIZE bytes and its line feed: a line may
// be of any length, and the bytes past a full row are read and dropped.
constexpr int ROW_CAPACITY = MAX_CASE_SIZE + 1;
constexpr int GRID_ROWS = MAX_CASE_SIZE + 1;

// Lines of the current case: line r (from 1) is in rows[r - 1], from its first byte up to and
// including its line feed.  Cell (row, column) of the square, both from 1, is
// rows[row - 1][column - 1].  Bytes past a line's line feed keep what an earlier line left.
struct case_grid {
    unsigned char rows[GRID_ROWS][ROW_CAPACITY];
};

// One counter per capital letter, A first.
constexpr std::size_t LETTER_COUNT = 26;
using letter_tally = std::array<std::int32_t, LETTER_COUNT>;

// The correct letter before any case has supplied one; also the letter of a slot never written.
constexpr char UNKNOWN_LETTER = '?';
// The stray letter before any case has supplied one: it matches no cell.
constexpr char NO_STRAY_LETTER = '\0';

// The run's answer letters.  A case overwrites each only when it supplies a new one.
struct answer_letters {
    char correct = UNKNOWN_LETTER;
    char stray = NO_STRAY_LETTER;
};

// The answer of one case.  Row 0 and column 0 mean no stray cell was found.
struct result_slot {
    std::int32_t row = 0;
    std::int32_t column = 0;
    char letter = UNKNOWN_LETTER;
};

#endif
