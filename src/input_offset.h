// SPDX-License-Identifier: MIT
// Hands what the run did not read back to the next reader of standard input.
#ifndef ODD_CELL_INPUT_OFFSET_H
#define ODD_CELL_INPUT_OFFSET_H

#include <istream>

// When standard input is a regular file, sets its offset to just past the last byte that in, the
// stream over standard input, has consumed, so that a program run after this one on the same
// open file goes on from there.  Standard input of any other kind is left alone: what was read
// ahead from a pipe or a terminal cannot be given back.  A failed reposition changes nothing.
void give_back_unread_input(std::istream& in);

#endif
