// SPDX-License-Identifier: MIT
#include "case_reader.h"

#include <ios>
#include <streambuf>
#include <string>

namespace {

constexpr int END_OF_INPUT = std::char_traits<char>::eof();

enum class line_end {
    line_feed,
    input_ended_inside_line,
    input_ended_before_line,
};

// Reads the bytes past a full row up to and including the line feed, keeping none of them.
line_end drop_rest_of_line(std::streambuf& in)
{
    for (;;) {
        int byte = in.sbumpc();
        if (byte == '\n') return line_end::line_feed;
        if (byte == END_OF_INPUT) return line_end::input_ended_inside_line;
    }
}

// Reads one line into row, a byte at a time.  A line cut short by end of input gets a line
// feed where its next byte would have gone.
line_end read_grid_line(std::streambuf& in, unsigned char (&row)[ROW_CAPACITY])
{
    for (int length = 0; length < ROW_CAPACITY; ++length) {
        int byte = in.sbumpc();
        if (byte == END_OF_INPUT) {
            if (length == 0) return line_end::input_ended_before_line;
            row[length] = '\n';
            return line_end::input_ended_inside_line;
        }
        row[length] = static_cast<unsigned char>(byte);
        if (byte == '\n') return line_end::line_feed;
    }
    return drop_rest_of_line(in);
}

}  // namespace

std::int32_t read_case_size(std::istream& in)
{
    // A read that meets end of input leaves its target untouched, so a size from an earlier
    // case can never come back as this one.
    std::int32_t case_size = 0;
    // A read error is no size.  The formatted read turns a stream buffer's exception into a bad
    // stream, except (in libc++) one thrown while it skips white space, which comes through.
    try {
        in >> case_size;
    } catch (const std::ios_base::failure&) {
        return 0;
    }
    if (in.bad()) return 0;
    return case_size;
}

bool read_case_grid(std::istream& in, std::int32_t case_size, case_grid& grid)
{
    std::streambuf& input = *in.rdbuf();
    // A stream buffer reports a read error by throwing (libstdc++'s file buffer does): unlike
    // the end of input, it completes no line, so the case is not complete.
    try {
        // The byte after the size is discarded, whatever it is.
        if (input.sbumpc() == END_OF_INPUT) return false;
        for (std::int32_t row = 0; row < case_size; ++row) {
            line_end end = read_grid_line(input, grid.rows[row]);
            if (end == line_end::line_feed) continue;
            bool last_line = row == case_size - 1;
            return last_line && end == line_end::input_ended_inside_line;
        }
        return true;
    } catch (const std::ios_base::failure&) {
        return false;
    }
}
