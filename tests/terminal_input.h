// SPDX-License-Identifier: MIT
// Input that ends the way a terminal's does, for the tests and the fuzz target.
#ifndef ODD_CELL_TERMINAL_INPUT_H
#define ODD_CELL_TERMINAL_INPUT_H

#include <streambuf>
#include <string>

// Gives the bytes of before_end, then the end of input once, as a terminal does at a Ctrl-D,
// then the bytes of after_end to whoever reads on.
class terminal_buffer : public std::streambuf {
public:
    terminal_buffer(const std::string& before_end, const std::string& after_end)
        : before_end_(before_end), after_end_(after_end)
    {
        setg(&before_end_[0], &before_end_[0], &before_end_[0] + before_end_.size());
    }

    // Whether any read came after the end of input.
    bool read_past_end() const
    {
        return read_past_end_;
    }

protected:
    int_type underflow() override
    {
        if (!ended_) {
            ended_ = true;
            return traits_type::eof();
        }
        read_past_end_ = true;
        if (after_end_.empty() || gptr() == &after_end_[0] + after_end_.size()) return traits_type::eof();
        setg(&after_end_[0], &after_end_[0], &after_end_[0] + after_end_.size());
        return traits_type::to_int_type(after_end_[0]);
    }

private:
    std::string before_end_;
    std::string after_end_;
    bool ended_ = false;
    bool read_past_end_ = false;
};

#endif
