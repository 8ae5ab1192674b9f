// SPDX-License-Identifier: MIT
#include "input_offset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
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
        std::string path = ::testing::TempDir() + "odd-cell-offset-XXXXXX";
        int file = mkstemp(&path[0]);
        ASSERT_NE(-1, file);
        unlink(path.c_str());
        ASSERT_EQ(static_cast<ssize_t>(text.size()), write(file, text.data(), text.size()));
        ASSERT_EQ(STDIN_FILENO, dup2(file, STDIN_FILENO));
        close(file);
        // Where the offset stands after a read ahead: the whole file read.
        ASSERT_EQ(static_cast<off_t>(text.size()), lseek(STDIN_FILENO, 0, SEEK_END));
    }

    // Puts on standard input the reading end of a pipe, or of a stream socket, whose other end
    // is returned, to be written and closed by the test.
    int standard_input_from_pipe()
    {
        int ends[2];
        EXPECT_EQ(0, pipe(ends));
        EXPECT_EQ(STDIN_FILENO, dup2(ends[0], STDIN_FILENO));
        close(ends[0]);
        return ends[1];
    }

    int standard_input_from_socket()
    {
        int ends[2];
        EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, ends));
        EXPECT_EQ(STDIN_FILENO, dup2(ends[0], STDIN_FILENO));
        close(ends[0]);
        return ends[1];
    }

    static off_t standard_input_offset()
    {
        return lseek(STDIN_FILENO, 0, SEEK_CUR);
    }

private:
    int saved_input_ = -1;
};

// What is left on standard input: every byte up to its end.
std::string rest_of_standard_input()
{
    std::string rest;
    char bytes[4096];
    for (ssize_t got; (got = read(STDIN_FILENO, bytes, sizeof bytes)) > 0;) rest.append(bytes, static_cast<std::size_t>(got));
    return rest;
}

// Consumes count bytes from std::cin set up to read exactly, then leaves the rest.
void consume_from_cin_exactly(std::size_t count)
{
    read_input_exactly(std::cin);
    for (std::size_t i = 0; i < count; ++i) std::cin.rdbuf()->sbumpc();
    give_back_unread_input(std::cin);
}

// Gives back what std::cin, reading from buffer in place of its own, has not consumed.
void give_back_through_cin(std::streambuf& buffer)
{
    std::streambuf* own = std::cin.rdbuf(&buffer);
    give_back_unread_input(std::cin);
    std::cin.rdbuf(own);
}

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
        std::stringbuf buffer("3\nABC\nREST\n");
        buffer.pubseekoff(static_cast<std::streamoff>(consumed), std::ios::beg, std::ios::in);
        give_back_through_cin(buffer);
        EXPECT_EQ(static_cast<off_t>(consumed), standard_input_offset()) << "consumed " << consumed;
    }
}

TEST_F(InputOffset, TakesThePositionFromCStdinWhenTheStreamHasNone)
{
    standard_input_from_file("x\nREST\n");
    lseek(STDIN_FILENO, 0, SEEK_SET);
    ASSERT_EQ('x', std::getc(stdin));  // C's stdin reads the whole file ahead
    positionless_buffer buffer("x\nREST\n");
    give_back_through_cin(buffer);
    EXPECT_EQ(1, standard_input_offset());
}

TEST_F(InputOffset, LeavesTheFileAloneForAStreamOtherThanStdCin)
{
    standard_input_from_file("3\nABC\nREST\n");
    std::istringstream in("3\nABC\nREST\n");
    in.ignore(2);
    give_back_unread_input(in);
    EXPECT_EQ(11, standard_input_offset());
}

TEST_F(InputOffset, LeavesAPipeAndWhatIsInItAlone)
{
    int pipe_ends[2];
    ASSERT_EQ(0, pipe(pipe_ends));
    ASSERT_EQ(STDIN_FILENO, dup2(pipe_ends[0], STDIN_FILENO));
    close(pipe_ends[0]);
    ASSERT_EQ(5, write(pipe_ends[1], "REST\n", 5));
    close(pipe_ends[1]);
    std::stringbuf buffer("3\nABC\n");
    buffer.pubseekoff(2, std::ios::beg, std::ios::in);
    give_back_through_cin(buffer);
    char rest[8] = {};
    EXPECT_EQ(5, read(STDIN_FILENO, rest, sizeof rest));
    EXPECT_STREQ("REST\n", rest);
}

TEST_F(InputOffset, TakesFromAPipeOrASocketExactlyWhatTheStreamConsumed)
{
    const std::string text = "3\nABC\nREST\n";
    for (bool socket : {false, true}) {
        for (std::size_t consumed : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{11}}) {
            const int writer = socket ? standard_input_from_socket() : standard_input_from_pipe();
            ASSERT_EQ(static_cast<ssize_t>(text.size()), write(writer, text.data(), text.size()));
            close(writer);
            consume_from_cin_exactly(consumed);
            EXPECT_EQ(text.substr(consumed), rest_of_standard_input())
                << (socket ? "socket" : "pipe") << ", consumed " << consumed;
            EXPECT_TRUE(std::cin.good());
        }
    }
}

TEST_F(InputOffset, TakesExactlyFromAPipeAcrossManyWindows)
{
    // Three times what the stream looks at in one go; the pipe is made large enough to hold it
    // all, so that no writer need run beside the test.
    std::string text(3 * 65536 + 7, 'A');
    for (std::size_t i = 0; i < text.size(); i += 101) text[i] = '\n';
    const int writer = standard_input_from_pipe();
    ASSERT_LE(static_cast<int>(text.size()), fcntl(writer, F_SETPIPE_SZ, 1 << 20));
    ASSERT_EQ(static_cast<ssize_t>(text.size()), write(writer, text.data(), text.size()));
    close(writer);
    const std::size_t consumed = text.size() - 5;
    consume_from_cin_exactly(consumed);
    EXPECT_EQ(text.substr(consumed), rest_of_standard_input());
}

TEST_F(InputOffset, AFailedLookIntoAPipeIsAReadError)
{
    // A pipe left non-blocking, whose writer is open and has written nothing: the read fails.
    const int writer = standard_input_from_pipe();
    ASSERT_EQ(0, fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK));
    read_input_exactly(std::cin);
    EXPECT_EQ(std::char_traits<char>::eof(), std::cin.rdbuf()->sgetc());
    EXPECT_TRUE(standard_input_read_failed());
    give_back_unread_input(std::cin);
    close(writer);
}

}  // namespace
