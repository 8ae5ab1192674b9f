// SPDX-License-Identifier: MIT
// Takes from standard input the bytes a run consumed and no more, so that the next reader of the
// same input goes on just past them.
#ifndef ODD_CELL_EXACT_INPUT_H
#define ODD_CELL_EXACT_INPUT_H

#include <istream>

// When in is std::cin, makes it take from standard input no byte that it has not consumed, but
// the one byte a formatted read stops at where nothing shows the input's bytes before they are
// taken, and the rest of a packet or message it stops in, which Linux drops.  A regular file
// whose offset can be set is read as before; any other input, a pipe, a socket, a terminal or
// one whose kind cannot be told, through a buffer of this module.  A non-blocking input is waited
// for.  Any other stream is left alone.  Called once, before in is read.
void read_input_exactly(std::istream& in);

// Leaves to the next reader of standard input what in has not consumed: for a regular file read
// as before, sets the file's offset to just past the last byte in consumed; for any other input
// read through the buffer of read_input_exactly, takes from it the bytes consumed that it has
// not taken yet.  Any other stream is left alone, and a failed reposition changes nothing.
// Called once, after the last read of in.
void give_back_unread_input(std::istream& in);

// Whether a read from standard input has failed, as opposed to meeting the end of the input.
bool standard_input_read_failed();

#endif
