// SPDX-License-Identifier: MIT
// Hands what the run did not read back to the next reader of standard input.
#ifndef ODD_CELL_INPUT_OFFSET_H
#define ODD_CELL_INPUT_OFFSET_H

#include <istream>

// When in is std::cin and standard input is a regular file, sets the file's offset to just past
// the last byte that in has consumed, so that a program run after this one on the same open file
// goes on from there.  Any other stream, and standard input of any other kind, is left alone:
// what was read ahead from a pipe or a terminal cannot be given back.  A failed reposition
// changes nothing.
void give_back_unread_input(std::istream& in);

#endif
