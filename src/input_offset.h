// SPDX-License-Identifier: MIT
// Settles what a run takes from standard input: the bytes it consumed, and no more, so that the
// next reader of the same input goes on just past them.
#ifndef ODD_CELL_INPUT_OFFSET_H
#define ODD_CELL_INPUT_OFFSET_H

#include <istream>

// When in is std::cin and standard input is a pipe, a FIFO or a stream socket, makes in read
// from it through a buffer that looks at the bytes waiting there before it takes them, so that
// give_back_unread_input can leave every byte in has not consumed where it was.  Any other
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
