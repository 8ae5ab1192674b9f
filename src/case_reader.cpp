// SPDX-License-Identifier: MIT
#include "case_reader.h"

#include <ios>
#include <iostream>
#include <streambuf>
#include <string>

#include "exact_input.h"

namespace {

constexpr int END_OF_INPUT = std::char_traits<char>::eof();

enum class line_end {
    line_feed,
    input_ended_inside_line,
    input_ended_before_line,
};

enum class case_end {
    complete,
    last_line_cut_short,
    cut_short,
};

// Records in the stream's state that the input gave no byte, and why: badbit for a read error,
// eofbit for the end of input.  Either is final: a terminal reports the end once per Ctrl-D and
// then reads on, so only the stream's state can keep the run from reading past it.
// On std::cin a read error can look like the end of input; standard input tells them apart.
void input_stopped(std::istream& in, bool read_failed)
{
    if (&in == &std::cin && standard_input_read_failed()) read_failed = true;
    in.setstate(read_failed ? std::ios::badbit : std::ios::eofbit);
}

// The next byte of the input, left in it; END_OF_INPUT once the input has stopped.  A stream
// buffer reports a read error by throwing (libstdc++'s file buffer does).
int peek_byte(std::istream& in)
{
    try {
        int byte = in.rdbuf()->sgetc();
        if (byte != END_OF_INPUT) return byte;
        input_stopped(in, false);
    } catch (const std::ios_base::failure&) {
        input_stopped(in, true);
    }
    return END_OF_INPUT;
}

// The white space the formatted integer read skips in the classic locale.
bool is_white_space(int byte)
{
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// Reads the bytes past a full row up to and including the line feed, keeping none of them.
line_end drop_rest_of_line(std::streambuf& input)
{
    for (;;) {
        int byte = input.sbumpc();
        if (byte == '\n') return line_end::line_feed;
        if (byte == END_OF_INPUT) return line_end::input_ended_inside_line;
    }
}

// Reads one line into row, a byte at a time.  A line cut short by end of input gets a line
// feed where its next byte would have gone.
line_end read_grid_line(std::streambuf& input, unsigned char (&row)[ROW_CAPACITY])
{
    for (int length = 0; length < ROW_CAPACITY; ++length) {
        int byte = input.sbumpc();
        if (byte == END_OF_INPUT) {
            if (length == 0) return line_end::input_ended_before_line;
            row[length] = '\n';
            return line_end::input_ended_inside_line;
        }
        row[length] = static_cast<unsigned char>(byte);
        if (byte == '\n') return line_end::line_feed;
    }
    return drop_rest_of_line(input);
}

// Reads the case's lines into grid straight from the stream buffer, the run's busiest loop, and
// stops at the first line that the end of input cuts short.
case_end read_grid_lines(std::streambuf& input, std::int32_t case_size, case_grid& grid)
{
    for (std::int32_t row = 0; row < case_size; ++row) {
        line_end end = read_grid_line(input, grid.rows[row]);
        if (end == line_end::line_feed) continue;
        bool last_line = row == case_size - 1;
        return last_line && end == line_end::input_ended_inside_line ? case_end::last_line_cut_short
                                                                     : case_end::cut_short;
    }
    return case_end::complete;
}

}  // namespace

std::int32_t read_case_size(std::istream& in)
{
    // The white space is skipped here, where a read error is caught as in every other read, and
    // not by the formatted read, which in libc++ lets a read error through while it skips.
    while (in.good() && is_white_space(peek_byte(in))) in.rdbuf()->sbumpc();
    // A read that meets the end of input, or comes after it, leaves its target untouched, so a
    // size from an earlier case can never come back as this one.
    std::int32_t case_size = 0;
    in >> case_size;
    return case_size;
}

bool read_case_grid(std::istream& in, std::int32_t case_size, case_grid& grid)
{
    // The size read may have met the end of the input already.
    if (!in.good()) return false;
    std::streambuf& input = *in.rdbuf();
    case_end end = case_end::cut_short;
    try {
        // The byte after the size is discarded, whatever it is.
        if (input.sbumpc() != END_OF_INPUT) end = read_grid_lines(input, case_size, grid);
    } catch (const std::ios_base::failure&) {
        input_stopped(in, true);
        return false;
    }
    if (end == case_end::complete) return true;
    input_stopped(in, false);
    // The end of input completes a cut last line; a read error, told apart from it only now,
    // completes nothing.
    return end == case_end::last_line_cut_short && !in.bad();
}
