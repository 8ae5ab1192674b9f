// SPDX-License-Identifier: MIT
#include "exact_input.h"
#include "whole_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <termios.h>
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

    // Puts the test program's own standard input back, closes what the case opened and empties
    // the descriptor table again, for the next case of a test.
    void put_back_standard_input()
    {
        for (int descriptor : opened_) close(descriptor);
        opened_.clear();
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
    // or of a socket of the type given, whose other end is returned.
    int standard_input_from_pipe(int flags = 0)
    {
        int ends[2];
        EXPECT_EQ(0, pipe2(ends, flags));
        EXPECT_EQ(STDIN_FILENO, dup2(ends[0], STDIN_FILENO));
        close(ends[0]);
        return ends[1];
    }

    int standard_input_from_socket(int type)
    {
        int ends[2];
        EXPECT_EQ(0, socketpair(AF_UNIX, type, 0, ends));
        EXPECT_EQ(STDIN_FILENO, dup2(ends[0], STDIN_FILENO));
        close(ends[0]);
        return ends[1];
    }

    // Puts on standard input one end of a TCP connection on the loopback, and returns the other.
    int standard_input_from_tcp()
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), length));
        EXPECT_EQ(0, listen(listener, 1));
        EXPECT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));
        const int client = socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_EQ(0, connect(client, reinterpret_cast<sockaddr*>(&address), length));
        const int server = accept(listener, nullptr, nullptr);
        EXPECT_NE(-1, server);
        close(listener);
        EXPECT_EQ(STDIN_FILENO, dup2(client, STDIN_FILENO));
        close(client);
        return server;
    }

    // Puts on standard input the slave side of a pseudo-terminal, in raw mode or in canonical mode
    // without echo, and returns its master side, where the test types.  The master stays open
    // until the test ends: closing it hangs the terminal up, which drops what it holds.
    int standard_input_from_terminal(bool raw, bool no_minimum = false)
    {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_NE(-1, master);
        EXPECT_EQ(0, grantpt(master));
        EXPECT_EQ(0, unlockpt(master));
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        EXPECT_NE(-1, slave);
        termios mode{};
        EXPECT_EQ(0, tcgetattr(slave, &mode));
        if (raw) {
            cfmakeraw(&mode);
            // A read then returns at once, with what has been typed: nothing, or more.
            if (no_minimum) mode.c_cc[VMIN] = mode.c_cc[VTIME] = 0;
        } else {
            mode.c_lflag |= ICANON;
            mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
        }
        EXPECT_EQ(0, tcsetattr(slave, TCSANOW, &mode));
        EXPECT_EQ(STDIN_FILENO, dup2(slave, STDIN_FILENO));
        close(slave);
        return master;
    }

    // Puts on standard input the kind of input the case names: a pipe, a stream socket, a pipe
    // that the run cannot look into, since the descriptor table is full, a terminal in raw or
    // canonical mode, or raw with no minimum of bytes to a read, or a pipe or a socket whose
    // writer sends packets.  Returns the end the test writes, which stays open until standard
    // input is put back.
    int standard_input_from(const std::string& kind)
    {
        int writer;
        if (kind == "socket" || kind == "socket, packets") {
            writer = standard_input_from_socket(kind == "socket" ? SOCK_STREAM : SOCK_SEQPACKET);
        } else if (kind.compare(0, 8, "terminal") == 0) {
            writer = standard_input_from_terminal(kind != "terminal, canonical", kind == "terminal, raw, no minimum");
        } else {
            writer = standard_input_from_pipe(kind == "pipe, packets" ? O_DIRECT : 0);
        }
        opened_.push_back(writer);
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
        for (int descriptor; (descriptor = dup(STDIN_FILENO)) >= 0;) opened_.push_back(descriptor);
        ASSERT_EQ(EMFILE, errno);
    }

    // Closes descriptor when standard input is put back.
    void opened_by_test(int descriptor)
    {
        opened_.push_back(descriptor);
    }

    static off_t standard_input_offset()
    {
        return lseek(STDIN_FILENO, 0, SEEK_CUR);
    }

private:
    int saved_input_ = -1;
    std::vector<int> opened_;
    rlimit saved_limit_{};
    bool limit_lowered_ = false;
};

// The kinds of input standard_input_from puts on standard input: each read through the buffer,
// with a look or without one.  A terminal in canonical mode gives no byte of a line before its end.
const char* const STREAM_KINDS[] = {"pipe", "socket", "pipe, table full", "terminal, raw", "terminal, canonical"};
const char* const BYTE_BY_BYTE_KINDS[] = {"pipe", "socket", "pipe, table full", "terminal, raw"};

// Marks the end of what a test writes to standard input, where its writer stays open.
const std::string SENTINEL = "#END#\n";

// What is left on standard input: every byte up to its end.
std::string rest_of_standard_input()
{
    std::string rest;
    char bytes[4096];
    for (ssize_t got; (got = read(STDIN_FILENO, bytes, sizeof bytes)) > 0;) rest.append(bytes, static_cast<std::size_t>(got));
    return rest;
}

// Writes SENTINEL to writer, then reads standard input up to it: what is left on standard input of
// what was written before.
std::string rest_before_sentinel(int writer)
{
    EXPECT_EQ(static_cast<ssize_t>(SENTINEL.size()), write(writer, SENTINEL.data(), SENTINEL.size()));
    std::string rest;
    char bytes[4096];
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    while (rest.size() < SENTINEL.size() || rest.compare(rest.size() - SENTINEL.size(), SENTINEL.size(), SENTINEL) != 0) {
        const ssize_t got = poll(&input, 1, -1) == 1 ? read(STDIN_FILENO, bytes, sizeof bytes) : -1;
        if (got <= 0) return rest + " (and no " + SENTINEL + ")";
        rest.append(bytes, static_cast<std::size_t>(got));
    }
    return rest.substr(0, rest.size() - SENTINEL.size());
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

TEST_F(ExactInput, SetsARegularFileJustPastWhatTheStreamConsumed)
{
    // The file starts where an earlier reader left it, after "x\n", and more than one read ahead
    // is consumed.
    const std::string text = "x\n3\nABC\n" + std::string(100000, 'A') + "\nREST\n";
    for (std::size_t consumed : {std::size_t{0}, std::size_t{1}, std::size_t{5}, text.size() - 7, text.size() - 2}) {
        standard_input_from_file(text);
        lseek(STDIN_FILENO, 2, SEEK_SET);
        consume_from_cin_exactly(consumed);
        EXPECT_EQ(static_cast<off_t>(2 + consumed), standard_input_offset()) << "consumed " << consumed;
    }
}

TEST_F(ExactInput, LeavesAStreamOtherThanStdCinAndStandardInputAlone)
{
    // A file on standard input keeps its offset, and a pipe its bytes, while another stream is read.
    standard_input_from_file("3\nABC\nREST\n");
    std::istringstream in("3\nABC\nREST\n");
    in.ignore(2);
    give_back_unread_input(in);
    EXPECT_EQ(11, standard_input_offset());

    const int writer = standard_input_from_pipe();
    ASSERT_EQ(5, write(writer, "REST\n", 5));
    std::istringstream other("3\nABC\n");
    read_input_exactly(other);
    EXPECT_EQ('3', other.get());
    give_back_unread_input(other);
    EXPECT_EQ("REST\n", rest_before_sentinel(writer));
    close(writer);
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
TEST_F(ExactInput, TakesFromEachKindOfInputExactlyWhatTheStreamConsumed)
{
    const std::string text = "3\nABC\nREST\n";
    for (const std::string kind : STREAM_KINDS) {
        for (std::size_t consumed : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{11}}) {
            const int writer = standard_input_from(kind);
            ASSERT_EQ(static_cast<ssize_t>(text.size()), write(writer, text.data(), text.size()));
            consume_from_cin_exactly(consumed);
            const std::string rest = rest_before_sentinel(writer);
            put_back_standard_input();
            EXPECT_EQ(text.substr(consumed), rest) << kind << ", consumed " << consumed;
        }
    }
}

TEST_F(ExactInput, ShowsEachByteAsTheWriterSendsIt)
{
    // Each look, or read, shows the one byte the writer has sent so far, which the stream
    // consumes before the next is sent.
    const std::string text = "3\nABC\n";
    for (const std::string kind : BYTE_BY_BYTE_KINDS) {
        const int writer = standard_input_from(kind);
        read_input_exactly(std::cin);
        std::string shown;
        for (char byte : text) {
            ASSERT_EQ(1, write(writer, &byte, 1));
            shown += std::char_traits<char>::to_char_type(std::cin.rdbuf()->sbumpc());
        }
        ASSERT_EQ(5, write(writer, "REST\n", 5));
        give_back_unread_input(std::cin);
        const std::string rest = rest_before_sentinel(writer);
        put_back_standard_input();
        EXPECT_EQ(text, shown) << kind;
        EXPECT_EQ("REST\n", rest) << kind;
    }
}

TEST_F(ExactInput, TakesWholePacketsFromAPipeOrASocket)
{
    // A writer's packets, a pipe's (O_DIRECT) or a sequenced-packet socket's, are taken whole,
    // since a read of part of one drops the rest of it: more packets than a pipe of the default
    // size has room for, all consumed but the last two, of which the first is cut where the run
    // stops, and the rest of it lost.
    for (const std::string kind : {"pipe, packets", "socket, packets"}) {
        const int writer = standard_input_from(kind);
        if (kind == "pipe, packets") {
            ASSERT_LE(1 << 20, fcntl(writer, F_SETPIPE_SZ, 1 << 20));
        }
        std::string consumed;
        for (int packet = 0; packet < 40; ++packet) {
            const std::string line = std::to_string(packet) + " ABC\n";
            ASSERT_EQ(static_cast<ssize_t>(line.size()), write(writer, line.data(), line.size()));
            consumed += line;
        }
        ASSERT_EQ(4, write(writer, "CUT\n", 4));
        consumed += "CU";
        ASSERT_EQ(5, write(writer, "REST\n", 5));
        read_input_exactly(std::cin);
        std::string shown;
        for (std::size_t i = 0; i < consumed.size(); ++i)
            shown += std::char_traits<char>::to_char_type(std::cin.rdbuf()->sbumpc());
        give_back_unread_input(std::cin);
        const std::string rest = rest_before_sentinel(writer);
        put_back_standard_input();
        EXPECT_EQ(consumed, shown) << kind;
        EXPECT_EQ("REST\n", rest) << kind;
    }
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

// The settings of a signal: sigaction names a function too.
using signal_action = struct sigaction;

// What the writer of a test's non-blocking input sends once the run has started to read.
int late_writer = -1;
const char LATE_TEXT[] = "3\nABC\nREST\n";

void write_late_text(int)
{
    const ssize_t written = write(late_writer, LATE_TEXT, sizeof LATE_TEXT - 1);
    static_cast<void>(written);
}

TEST_F(ExactInput, WaitsForTheWriterOfANonBlockingInput)
{
    // Standard input is non-blocking and empty when the run first reads it, or a terminal whose
    // reads return at once with nothing; its writer sends the text 50 ms later, from a timer's
    // signal, which also interrupts the wait.
    signal_action on_alarm{};
    on_alarm.sa_handler = write_late_text;
    signal_action saved{};
    ASSERT_EQ(0, sigaction(SIGALRM, &on_alarm, &saved));
    std::vector<std::string> kinds(std::begin(BYTE_BY_BYTE_KINDS), std::end(BYTE_BY_BYTE_KINDS));
    kinds.push_back("terminal, raw, no minimum");
    for (const std::string& kind : kinds) {
        late_writer = standard_input_from(kind);
        if (kind != "terminal, raw, no minimum") {
            ASSERT_EQ(0, fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK));
        }
        itimerval in_a_while{};
        in_a_while.it_value.tv_usec = 50000;
        ASSERT_EQ(0, setitimer(ITIMER_REAL, &in_a_while, nullptr));
        consume_from_cin_exactly(6);
        const bool failed = standard_input_read_failed();
        const std::string rest = rest_before_sentinel(late_writer);
        put_back_standard_input();
        EXPECT_FALSE(failed) << kind;
        EXPECT_EQ("REST\n", rest) << kind;
    }
    sigaction(SIGALRM, &saved, nullptr);
}

// Closes the server's end of a TCP connection with a reset, and waits until the end on standard
// input has had it, with what the server sent before it still waiting there.
void reset_connection(int server)
{
    const linger at_once = {1, 0};
    ASSERT_EQ(0, setsockopt(server, SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once));
    close(server);
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    for (int tries = 0; tries < 1000 && (input.revents & POLLERR) == 0; ++tries) ASSERT_NE(-1, poll(&input, 1, 1));
    ASSERT_NE(0, input.revents & POLLERR) << "no reset came";
}

const std::string PAIR = "3\nABC\nBCA\nCAD\n4\nMMTT\nMKTT\nMKTW\nMKTM\n";
const std::string PAIR_ANSWERS = "3 3 B\n3 4 K\n";

TEST_F(ExactInput, AResetConnectionIsAReadErrorNotTheEnd)
{
    // The connection is reset once the server has sent its bytes: the run sees them, then the
    // reset, which completes no last line.  After the pair the reset changes nothing.
    struct reset_case {
        const char* name;
        std::string sent;
        std::string output;
    };
    const reset_case cases[] = {
        {"inside the last line", PAIR.substr(0, PAIR.size() - 1), ""},
        {"after the pair", PAIR + "REST", PAIR_ANSWERS},
    };
    for (const reset_case& c : cases) {
        const int server = standard_input_from_tcp();
        ASSERT_EQ(static_cast<ssize_t>(c.sent.size()), write(server, c.sent.data(), c.sent.size()));
        reset_connection(server);
        const std::string output = run_reading(std::cin);
        put_back_standard_input();
        EXPECT_EQ(c.output, output) << c.name;
    }
}

TEST_F(ExactInput, SeesAMessageWholeBeforeTakingAnyOfIt)
{
    // One message of line feeds and then the pair, larger than a pipe's look, then REST in a
    // message of its own: the run answers and takes the first message alone.  One longer than the
    // run can hold is a read error, and stays where it was.
    for (int type : {SOCK_SEQPACKET, SOCK_DGRAM}) {
        for (std::size_t size : {std::size_t{70000}, std::size_t{200000}, LONGEST_MESSAGE_BYTES + 1}) {
            const int writer = standard_input_from_socket(type);
            opened_by_test(writer);
            const int send_buffer = 1 << 20;
            ASSERT_EQ(0, setsockopt(writer, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer));
            const std::string message = std::string(size - PAIR.size(), '\n') + PAIR;
            ASSERT_EQ(static_cast<ssize_t>(size), send(writer, message.data(), size, 0));
            ASSERT_EQ(5, send(writer, "REST\n", 5, 0));
            const bool fits = size <= LONGEST_MESSAGE_BYTES;
            const std::string output = run_reading(std::cin);
            const ssize_t next = recv(STDIN_FILENO, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
            const std::string rest = fits ? rest_before_sentinel(writer) : "";
            put_back_standard_input();
            const std::string kind = std::string(type == SOCK_DGRAM ? "datagram" : "sequenced packet") + ", " + std::to_string(size);
            EXPECT_EQ(fits ? PAIR_ANSWERS : "", output) << kind;
            EXPECT_EQ(fits ? 5 : static_cast<ssize_t>(size), next) << kind;
            if (fits) {
                EXPECT_EQ("REST\n", rest) << kind;
            }
        }
    }
}

TEST_F(ExactInput, AFailedReadIsAReadError)
{
    // A directory on standard input: every read of it fails.
    const int folder = open(::testing::TempDir().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_NE(-1, folder);
    ASSERT_EQ(STDIN_FILENO, dup2(folder, STDIN_FILENO));
    close(folder);
    read_input_exactly(std::cin);
    const int got = std::cin.rdbuf()->sgetc();
    const bool failed = standard_input_read_failed();
    give_back_unread_input(std::cin);
    EXPECT_EQ(std::char_traits<char>::eof(), got);
    EXPECT_TRUE(failed);
}

}  // namespace
