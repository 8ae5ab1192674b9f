// SPDX-License-Identifier: MIT
#include "exact_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Puts a file holding text, or a pipe, on standard input for one test, with its offset moved
// away from the start, and puts the test program's own standard input back afterwards.
class ExactInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_input_ = dup(STDIN_FILENO);
    }

    void TearDown() override
    {
        put_back_standard_input();
        close(saved_input_);
    }

    // Puts the test program's own standard input back, and empties the descriptor table again,
    // for the next case of a test.
    void put_back_standard_input()
    {
        for (int descriptor : filling_) close(descriptor);
        filling_.clear();
        if (limit_lowered_) setrlimit(RLIMIT_NOFILE, &saved_limit_);
        limit_lowered_ = false;
        dup2(saved_input_, STDIN_FILENO);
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

    // Puts on standard input the reading end of a pipe (made with flags, as pipe2 takes them),
    // or of a stream socket, whose other end is returned, to be written and closed by the test.
    int standard_input_from_pipe(int flags = 0)
    {
        int ends[2];
        EXPECT_EQ(0, pipe2(ends, flags));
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

    // Puts on standard input the kind of stream the case names: a pipe, a stream socket, or a pipe
    // that the run cannot look into, since the descriptor table is full.
    int standard_input_from(const std::string& kind)
    {
        if (kind == "socket") return standard_input_from_socket();
        const int writer = standard_input_from_pipe();
        if (kind == "pipe, table full") fill_descriptor_table();
        return writer;
    }

    // Opens descriptors up to a lowered limit, so that no pipe can be made (EMFILE) until
    // put_back_standard_input closes them.
    void fill_descriptor_table()
    {
        ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved_limit_));
        rlimit lowered = saved_limit_;
        lowered.rlim_cur = 64;
        ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &lowered));
        limit_lowered_ = true;
        for (int descriptor; (descriptor = dup(STDIN_FILENO)) >= 0;) filling_.push_back(descriptor);
        ASSERT_EQ(EMFILE, errno);
    }

    static off_t standard_input_offset()
    {
        return lseek(STDIN_FILENO, 0, SEEK_CUR);
    }

private:
    int saved_input_ = -1;
    std::vector<int> filling_;
    rlimit saved_limit_{};
    bool limit_lowered_ = false;
};

// The kinds of input standard_input_from puts on standard input.
const char* const STREAM_KINDS[] = {"pipe", "socket", "pipe, table full"};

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

TEST_F(ExactInput, SetsARegularFileJustPastWhatTheStreamConsumed)
{
    for (std::size_t consumed : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{11}}) {
        standard_input_from_file("3\nABC\nREST\n");
        std::stringbuf buffer("3\nABC\nREST\n");
        buffer.pubseekoff(static_cast<std::streamoff>(consumed), std::ios::beg, std::ios::in);
        give_back_through_cin(buffer);
        EXPECT_EQ(static_cast<off_t>(consumed), standard_input_offset()) << "consumed " << consumed;
    }
}

TEST_F(ExactInput, TakesThePositionFromCStdinWhenTheStreamHasNone)
{
    standard_input_from_file("x\nREST\n");
    lseek(STDIN_FILENO, 0, SEEK_SET);
    ASSERT_EQ('x', std::getc(stdin));  // C's stdin reads the whole file ahead
    positionless_buffer buffer("x\nREST\n");
    give_back_through_cin(buffer);
    EXPECT_EQ(1, standard_input_offset());
}

TEST_F(ExactInput, LeavesTheFileAloneForAStreamOtherThanStdCin)
{
    standard_input_from_file("3\nABC\nREST\n");
    std::istringstream in("3\nABC\nREST\n");
    in.ignore(2);
    give_back_unread_input(in);
    EXPECT_EQ(11, standard_input_offset());
}

TEST_F(ExactInput, LeavesAPipeAndWhatIsInItAlone)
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

// With the descriptor table full a failed check could not even be printed: each case's results
// are checked once standard input is put back.
TEST_F(ExactInput, TakesFromAPipeOrASocketExactlyWhatTheStreamConsumed)
{
    const std::string text = "3\nABC\nREST\n";
    for (const std::string kind : STREAM_KINDS) {
        for (std::size_t consumed : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{11}}) {
            const int writer = standard_input_from(kind);
            ASSERT_EQ(static_cast<ssize_t>(text.size()), write(writer, text.data(), text.size()));
            close(writer);
            consume_from_cin_exactly(consumed);
            const bool good = std::cin.good();
            const std::string rest = rest_of_standard_input();
            put_back_standard_input();
            EXPECT_EQ(text.substr(consumed), rest) << kind << ", consumed " << consumed;
            EXPECT_TRUE(good) << kind << ", consumed " << consumed;
        }
    }
}

TEST_F(ExactInput, ShowsEachByteAsTheWriterSendsIt)
{
    // Each look shows the one byte the writer has sent so far, which the stream consumes before
    // the next is sent.
    const std::string text = "3\nABC\n";
    for (const std::string kind : STREAM_KINDS) {
        const int writer = standard_input_from(kind);
        read_input_exactly(std::cin);
        std::string shown;
        for (char byte : text) {
            ASSERT_EQ(1, write(writer, &byte, 1));
            shown += std::char_traits<char>::to_char_type(std::cin.rdbuf()->sbumpc());
        }
        ASSERT_EQ(5, write(writer, "REST\n", 5));
        close(writer);
        give_back_unread_input(std::cin);
        const std::string rest = rest_of_standard_input();
        put_back_standard_input();
        EXPECT_EQ(text, shown) << kind;
        EXPECT_EQ("REST\n", rest) << kind;
    }
}

TEST_F(ExactInput, TakesWholePacketsFromAPipeInPacketMode)
{
    // A writer's packets (O_DIRECT) are taken one at a time, since a read of part of one drops
    // the rest of it: more packets than a pipe of the default size has room for, in a larger one,
    // all but the last consumed.
    const int writer = standard_input_from_pipe(O_DIRECT);
    ASSERT_LE(1 << 20, fcntl(writer, F_SETPIPE_SZ, 1 << 20));
    std::string consumed;
    for (int packet = 0; packet < 40; ++packet) {
        const std::string line = std::to_string(packet) + " ABC\n";
        ASSERT_EQ(static_cast<ssize_t>(line.size()), write(writer, line.data(), line.size()));
        consumed += line;
    }
    ASSERT_EQ(5, write(writer, "REST\n", 5));
    close(writer);
    read_input_exactly(std::cin);
    std::string shown;
    for (std::size_t i = 0; i < consumed.size(); ++i)
        shown += std::char_traits<char>::to_char_type(std::cin.rdbuf()->sbumpc());
    give_back_unread_input(std::cin);
    EXPECT_EQ(consumed, shown);
    EXPECT_EQ("REST\n", rest_of_standard_input());
}

TEST_F(ExactInput, TakesExactlyFromAPipeAcrossManyWindows)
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

TEST_F(ExactInput, AFailedReadOfAPipeIsAReadError)
{
    // A pipe left non-blocking, whose writer is open and has written nothing: the look, or the
    // read where there is no look, fails.
    for (const std::string kind : {"pipe", "pipe, table full"}) {
        const int writer = standard_input_from(kind);
        ASSERT_EQ(0, fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK));
        read_input_exactly(std::cin);
        const int got = std::cin.rdbuf()->sgetc();
        const bool failed = standard_input_read_failed();
        give_back_unread_input(std::cin);
        close(writer);
        put_back_standard_input();
        EXPECT_EQ(std::char_traits<char>::eof(), got) << kind;
        EXPECT_TRUE(failed) << kind;
    }
}

}  // namespace
