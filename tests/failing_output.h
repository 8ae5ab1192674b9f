// SPDX-License-Identifier: MIT
// Output that fails as a full disk or a closed pipe does, for the tests.
#ifndef ODD_CELL_FAILING_OUTPUT_H
#define ODD_CELL_FAILING_OUTPUT_H

#include <cerrno>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "whole_run.h"

// Buffers up to capacity bytes, then fails every write past them and every flush, leaving errno
// at error, as a file buffer does when write(2) fails; with error 0, errno is left as it was.
class failing_output_buffer : public std::streambuf {
public:
    failing_output_buffer(std::size_t capacity, int error)
        : taken_(capacity, '\0'), error_(error)
    {
        setp(&taken_[0], &taken_[0] + taken_.size());
    }

protected:
    int_type overflow(int_type) override
    {
        fail();
        return traits_type::eof();
    }

    int sync() override
    {
        fail();
        return -1;
    }

private:
    void fail()
    {
        if (error_ != 0) errno = error_;
    }

    std::string taken_;
    int error_;
};

// How one run on input ends when its output takes capacity bytes and then fails with error.
inline run_end run_with_write_error(const std::string& input, std::size_t capacity, int error)
{
    std::istringstream in(input);
    failing_output_buffer buffer(capacity, error);
    std::ostream out(&buffer);
    return run_between(in, out);
}

#endif
