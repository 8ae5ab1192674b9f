// SPDX-License-Identifier: MIT
// Takes from standard input the bytes a run consumed and no more, so that the next reader of the
// same input goes on just past them.
#ifndef ODD_CELL_EXACT_INPUT_H
#define ODD_CELL_EXACT_INPUT_H

#include <istream>

// When in is std::cin and standard input is a pipe, a FIFO or a stream socket, makes in read
// from it through a buffer that takes from it no byte that in has not consumed, but, where Linux
// refuses every look at the waiting bytes, the one byte a formatted read stops at.  Any other
// stream, and standard input of any other kind, is left alone.  Called once, before in is read.
void read_input_exactly(std::istream& in);

// Leaves to the next reader of standard input what in has not consumed.  For a regular file,
// sets the file's offset to just past the last byte in consumed; for a pipe, a FIFO or a stream
// socket that read_input_exactly set up, takes from it exactly the bytes in consumed, then gives
// std::cin its own buffer back.  Any other stream, and standard input of any other kind, is left
// alone: what was read ahead from a terminal cannot be given back.  A failed reposition changes
// nothing.
void give_back_unread_input(std::istream& in);

// Whether a read from standard input has failed, as opposed to meeting the end of the input.
bool standard_input_read_failed();

#endif
