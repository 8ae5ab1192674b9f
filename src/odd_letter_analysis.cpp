// SPDX-License-Identifier: MIT
#include "odd_letter_analysis.h"

#include <cstring>

namespace {

constexpr int BYTE_VALUES = 256;
constexpr int COUNT_TABLES = 4;

char letter_at(std::size_t letter_index)
{
    return static_cast<char>('A' + letter_index);
}

// The first letter, A first, counted exactly `count` times; `unchanged` when there is none.
char first_letter_counted(const letter_tally& tally, std::int32_t count, char unchanged)
{
    for (std::size_t letter = 0; letter < LETTER_COUNT; ++letter)
        if (tally[letter] == count) return letter_at(letter);
    return unchanged;
}

// The last of the first `length` bytes of cells that equals byte, or nullptr.  Rows without it
// are the rule, so each row costs one memchr; a row that holds it is searched on past each match.
const unsigned char* last_in_row(const unsigned char* cells, std::int32_t length, unsigned char byte)
{
    const unsigned char* end = cells + length;
    const unsigned char* last = nullptr;
    for (const unsigned char* from = cells; from < end;) {
        const void* match = std::memchr(from, byte, static_cast<std::size_t>(end - from));
        if (match == nullptr) break;
        last = static_cast<const unsigned char*>(match);
        from = last + 1;
    }
    return last;
}

}  // namespace

letter_tally tally_letters(const case_grid& grid, std::int32_t case_size)
{
    // Every byte value is counted and the capitals are kept afterwards, so the inner loop has no
    // test.  Neighbouring cells go to different tables: a square is mostly one letter, and
    // increments of a single counter would each wait for the one before.
    std::int32_t byte_counts[COUNT_TABLES][BYTE_VALUES] = {};
    for (std::int32_t row = 0; row < case_size; ++row) {
        const unsigned char* cells = grid.rows[row];
        std::int32_t column = 0;
        for (; column + COUNT_TABLES <= case_size; column += COUNT_TABLES)
            for (int table = 0; table < COUNT_TABLES; ++table)
                ++byte_counts[table][cells[column + table]];
        for (; column < case_size; ++column)
            ++byte_counts[0][cells[column]];
    }

    letter_tally tally = {};
    for (std::size_t letter = 0; letter < LETTER_COUNT; ++letter)
        for (int table = 0; table < COUNT_TABLES; ++table)
            tally[letter] += byte_counts[table]['A' + letter];
    return tally;
}

void pick_answer_letters(const letter_tally& tally, std::int32_t case_size, answer_letters& letters)
{
    letters.correct = first_letter_counted(tally, case_size - 1, letters.correct);
    letters.stray = first_letter_counted(tally, 1, letters.stray);
}

void locate_stray(const case_grid& grid, std::int32_t case_size, char stray_letter,
                  char correct_letter, result_slot& slot)
{
    if (stray_letter == NO_STRAY_LETTER) return;
    // The last match in row-major order wins, so the search runs from the last row back and
    // stops at the first row that holds the letter.
    for (std::int32_t row = case_size - 1; row >= 0; --row) {
        const unsigned char* cells = grid.rows[row];
        const unsigned char* match = last_in_row(cells, case_size, static_cast<unsigned char>(stray_letter));
        if (match == nullptr) continue;
        slot.row = row + 1;
        slot.column = static_cast<std::int32_t>(match - cells) + 1;
        slot.letter = correct_letter;
        return;
    }
}
