// SPDX-License-Identifier: MIT
// Takes from standard input the bytes a run consumed and no more, so that the next reader of the
// same input goes on just past them.
#ifndef ODD_CELL_EXACT_INPUT_H
#define ODD_CELL_EXACT_INPUT_H

#include <cstddef>
#include <istream>

// The longest message of a datagram or sequenced-packet socket that a run can see whole: more
// than a local socket's default limits let a writer send.  A longer one is a read error.
constexpr std::size_t LONGEST_MESSAGE_BYTES = 262144;

// When in is std::cin, makes it take from standard input no byte that it does not consume, by a
// way decided here once, with each call the end needs tried: a regular file whose offset can be
// set is read ahead, to be set back at the end; a pipe or a socket is looked at before its bytes
// are taken, while the look that worked first goes on working; any other input, or one whose kind
// cannot be told, is read a byte at a time, which takes the one byte a formatted read stops at.
// A message or a packet is seen whole before any of it is taken; a read of part of one drops the
// rest of it, as Linux does.  A non-blocking input, and a terminal whose reads return at once
// with nothing, are waited for.  Any other stream is left alone.  Called once, before in is read.
void read_input_exactly(std::istream& in);

// Leaves to the next reader of standard input what in has not consumed: sets a regular file's
// offset just past the last byte in consumed, or takes from a pipe or a socket the bytes in
// consumed of the last look.  Returns false where that failed, or a read had failed before: then
// what is left of the input is not where the run stopped.  Any other stream is left alone, and
// true.  Called once, after the last read of in.
bool give_back_unread_input(std::istream& in);

// Whether a read from standard input has failed, as opposed to meeting the end of the input.
bool standard_input_read_failed();

#endif
