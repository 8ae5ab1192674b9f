// SPDX-License-Identifier: MIT
#include "input_offset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Puts a file holding text, or a pipe, on standard input for one test, with its offset moved
// away from the start, and puts the test program's own standard input back afterwards.
class InputOffset : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_input_ = dup(STDIN_FILENO);
    }

    void TearDown() override
    {
        dup2(saved_input_, STDIN_FILENO);
        close(saved_input_);
        std::clearerr(stdin);
    }

    void standard_input_from_file(const std::string& text)
    {
        char path[] = "/tmp/odd-cell-offset-XXXXXX";
        int file = mkstemp(path);
        ASSERT_NE(-1, file);
        unlink(path);
        ASSERT_EQ(static_cast<ssize_t>(text.size()), write(file, text.data(), text.size()));
        ASSERT_EQ(STDIN_FILENO, dup2(file, STDIN_FILENO));
        close(file);
        // Where the offset stands after a read ahead: the whole file read.
        ASSERT_EQ(static_cast<off_t>(text.size()), lseek(STDIN_FILENO, 0, SEEK_END));
    }

    static off_t standard_input_offset()
    {
        return lseek(STDIN_FILENO, 0, SEEK_CUR);
    }

private:
    int saved_input_ = -1;
};

// A stream buffer that cannot tell its position, as libc++'s std::cin cannot.
class positionless_buffer : public std::stringbuf {
public:
    explicit positionless_buffer(const std::string& text)
        : std::stringbuf(text)
    {
    }

protected:
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override
    {
        return pos_type(-1);
    }
};

TEST_F(InputOffset, SetsARegularFileJustPastWhatTheStreamConsumed)
{
    for (std::size_t consumed : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{11}}) {
        standard_input_from_file("3\nABC\nREST\n");
        std::istringstream in("3\nABC\nREST\n");
        in.ignore(static_cast<std::streamsize>(consumed));
        give_back_unread_input(in);
        EXPECT_EQ(static_cast<off_t>(consumed), standard_input_offset()) << "consumed " << consumed;
    }
}

TEST_F(InputOffset, TakesThePositionFromCStdinWhenTheStreamHasNone)
{
    standard_input_from_file("x\nREST\n");
    lseek(STDIN_FILENO, 0, SEEK_SET);
    ASSERT_EQ('x', std::getc(stdin));  // C's stdin reads the whole file ahead
    positionless_buffer buffer("x\nREST\n");
    std::istream in(&buffer);
    give_back_unread_input(in);
    EXPECT_EQ(1, standard_input_offset());
}

TEST_F(InputOffset, LeavesAPipeAlone)
{
    int pipe_ends[2];
    ASSERT_EQ(0, pipe(pipe_ends));
    ASSERT_EQ(STDIN_FILENO, dup2(pipe_ends[0], STDIN_FILENO));
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    std::istringstream in("3\nABC\n");
    in.ignore(2);
    give_back_unread_input(in);
    EXPECT_EQ(-1, standard_input_offset());
}

}  // namespace
