// SPDX-License-Identifier: MIT
// Reads the case text format: a decimal size, one separator byte, then the case's lines.
// The end of input and a read error are final: the first read that meets either records it in
// the stream's state (eofbit, badbit), and no read is made after it.
#ifndef ODD_CELL_CASE_READER_H
#define ODD_CELL_CASE_READER_H

#include <cstdint>
#include <istream>

#include "run_state.h"

// Reads the next case size with the stream's formatted integer read: white space is skipped,
// then an optional sign and decimal digits; the byte after the number stays in the input.
// Returns the number; 0 for a token that is not a number; the nearest 32-bit limit for a number
// beyond the 32-bit range; 0 when nothing but white space is left, when a read fails, and when
// the input has already ended.
std::int32_t read_case_size(std::istream& in);

// Discards the separator byte after the size, then reads case_size lines (1 <= case_size <=
// MAX_CASE_SIZE) into rows 0 .. case_size - 1 of grid.  Each line is every byte up to and
// including its line feed; the bytes of a line that do not fit its row are read and dropped.
// A last line cut short by end of input ends there, as if a line feed had come.
// Returns false when the input ends anywhere else before the case is complete or had ended
// before it, and when a read fails anywhere in the case, the last line included.
bool read_case_grid(std::istream& in, std::int32_t case_size, case_grid& grid);

#endif
