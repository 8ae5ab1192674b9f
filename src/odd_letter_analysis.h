// SPDX-License-Identifier: MIT
// Decides a case's answer: which letter is correct, which is stray, and where the stray one is.
#ifndef ODD_CELL_ODD_LETTER_ANALYSIS_H
#define ODD_CELL_ODD_LETTER_ANALYSIS_H

#include <cstdint>

#include "run_state.h"

// Counts each capital letter A..Z among the cells of the case_size by case_size square at the
// top left of grid.  Every other byte is ignored.
letter_tally tally_letters(const case_grid& grid, std::int32_t case_size);

// The correct letter becomes the first letter, in alphabetical order, counted case_size - 1
// times; the stray letter the first counted once.  Either is left as it was when no letter
// qualifies.
void pick_answer_letters(const letter_tally& tally, std::int32_t case_size, answer_letters& letters);

// Writes slot with the row and column (from 1) of the last cell, in row-major order, that holds
// stray_letter, and with correct_letter.  Leaves slot as it was when no cell holds it, and always
// when stray_letter is NO_STRAY_LETTER.
void locate_stray(const case_grid& grid, std::int32_t case_size, char stray_letter,
                  char correct_letter, result_slot& slot);

#endif
