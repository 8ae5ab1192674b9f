// SPDX-License-Identifier: MIT
// Input whose read fails at a chosen byte, for the tests and the fuzz target.
#ifndef ODD_CELL_FAILING_INPUT_H
#define ODD_CELL_FAILING_INPUT_H

#include <algorithm>
#include <ios>
#include <istream>
#include <streambuf>
#include <string>

#include "whole_run.h"

// Gives the bytes of text before failing_byte, then fails the read of that byte the way
// libstdc++'s file buffer fails when read(2) does: by throwing std::ios_base::failure.
// A failing_byte at or past the end fails the read that would have met the end of input.
class failing_buffer : public std::streambuf {
public:
    failing_buffer(const std::string& text, std::size_t failing_byte)
        : text_(text.substr(0, std::min(failing_byte, text.size())))
    {
        setg(&text_[0], &text_[0], &text_[0] + text_.size());
    }

protected:
    int_type underflow() override
    {
        throw std::ios_base::failure("read error");
    }

private:
    std::string text_;
};

// What one run writes for input when the read of byte failing_byte fails, from a zeroed grid.
inline std::string run_with_read_error(const std::string& input, std::size_t failing_byte)
{
    failing_buffer buffer(input, failing_byte);
    std::istream in(&buffer);
    return run_reading(in);
}

#endif
