// SPDX-License-Identifier: MIT
#include "input_offset.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <streambuf>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// A pipe holds 64 KiB unless its writer has made it larger: a window of that size looks at a
// full pipe's bytes in one go.
constexpr std::size_t PEEK_WINDOW_BYTES = 65536;
// The bytes looked at.  An object of known size, not a pointer, so that where the build asks for
// it (_FORTIFY_SOURCE) the C library checks each read into it against its size.
char peek_window[PEEK_WINDOW_BYTES];

// Reads and drops count bytes of standard input (at most a window's worth) that were looked at
// already, and so wait there.
bool take_bytes(std::size_t count)
{
    while (count > 0) {
        const ssize_t taken = read(STDIN_FILENO, peek_window, count);
        if (taken > 0) {
            count -= static_cast<std::size_t>(taken);
        } else if (taken == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Copies into the window the bytes waiting in the pipe on standard input, up to a window's worth,
// leaving them there: Linux duplicates them into the mirror pipe, which is then read.  Waits for
// a byte as a read would; returns how many were copied, 0 at the end of input, -1 on an error.
ssize_t peek_pipe(int mirror_read, int mirror_write)
{
    ssize_t shown;
    do {
        shown = tee(STDIN_FILENO, mirror_write, PEEK_WINDOW_BYTES, 0);
    } while (shown < 0 && errno == EINTR);
    for (ssize_t copied = 0; copied < shown;) {
        const ssize_t got = read(mirror_read, peek_window + copied, static_cast<std::size_t>(shown - copied));
        if (got > 0) {
            copied += got;
        } else if (got == 0 || errno != EINTR) {
            return -1;
        }
    }
    return shown;
}

// The same for a stream socket on standard input, which shows its bytes without taking them.
ssize_t peek_socket()
{
    ssize_t shown;
    do {
        shown = recv(STDIN_FILENO, peek_window, PEEK_WINDOW_BYTES, MSG_PEEK);
    } while (shown < 0 && errno == EINTR);
    return shown;
}

// A stream buffer that shows the run the bytes waiting on standard input, a pipe or a stream
// socket, and takes them from it only once the run has consumed every one of them and asks for
// more; what is left of the last window when the run ends is never taken.  The program's one
// class: no stream buffer of the standard library reads without taking.
class peeking_input_buffer : public std::streambuf {
public:
    // The mirror pipe's ends, or -1 for a socket.
    int mirror_read = -1;
    int mirror_write = -1;
    // A read, a look or a take has failed: the input ends there, as after a read error.
    bool failed = false;

    // Takes from standard input the bytes of the window consumed so far.
    void take_consumed()
    {
        const std::size_t consumed = static_cast<std::size_t>(gptr() - eback());
        if (!take_bytes(consumed)) failed = true;
        setg(peek_window, peek_window, peek_window);
    }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        take_consumed();
        if (failed) return traits_type::eof();
        const ssize_t shown = mirror_read >= 0 ? peek_pipe(mirror_read, mirror_write) : peek_socket();
        if (shown <= 0) {
            if (shown < 0) failed = true;
            return traits_type::eof();
        }
        setg(peek_window, peek_window, peek_window + shown);
        return traits_type::to_int_type(*gptr());
    }
};

// The buffer std::cin reads through while it is set up, and std::cin's own buffer meanwhile.
peeking_input_buffer* exact_input = nullptr;
std::streambuf* own_input_buffer = nullptr;

peeking_input_buffer& the_peeking_input_buffer()
{
    // Made on the first pipe or socket only: a run from a file never builds it.
    static peeking_input_buffer buffer;
    return buffer;
}

bool standard_input_is_stream_socket()
{
    int type = 0;
    socklen_t length = sizeof type;
    return getsockopt(STDIN_FILENO, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
}

bool standard_input_is_regular_file()
{
    struct stat status;
    return fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode);
}

// The offset in the file of the next byte in would have read.  libstdc++ reads ahead into the
// stream's own buffer and gives the position from it; libc++ gives none and reads through C's
// stdin, which knows its own position.
off_t consumed_offset(std::istream& in)
{
    const std::streamoff position = in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    if (position >= 0) return static_cast<off_t>(position);
    return ftello(stdin);
}

}  // namespace

void read_input_exactly(std::istream& in)
{
    if (&in != &std::cin || exact_input != nullptr) return;
    struct stat status;
    if (fstat(STDIN_FILENO, &status) != 0) return;
    int mirror[2] = {-1, -1};
    if (S_ISFIFO(status.st_mode)) {
        // Without a mirror the run reads ahead as it would from any other input.
        if (pipe2(mirror, O_CLOEXEC) != 0) return;
    } else if (!S_ISSOCK(status.st_mode) || !standard_input_is_stream_socket()) {
        return;
    }
    exact_input = &the_peeking_input_buffer();
    exact_input->mirror_read = mirror[0];
    exact_input->mirror_write = mirror[1];
    exact_input->failed = false;
    own_input_buffer = in.rdbuf(exact_input);
}

void give_back_unread_input(std::istream& in)
{
    if (&in != &std::cin) return;
    if (exact_input != nullptr && in.rdbuf() == exact_input) {
        exact_input->take_consumed();
        if (exact_input->mirror_read >= 0) {
            close(exact_input->mirror_read);
            close(exact_input->mirror_write);
        }
        // Putting the buffer back clears the stream's state: the run reads nothing more.
        in.rdbuf(own_input_buffer);
        exact_input = nullptr;
        return;
    }
    if (!standard_input_is_regular_file()) return;
    const off_t offset = consumed_offset(in);
    if (offset < 0) return;
    // What C's stdin read ahead would be given back once more at exit, on top of this offset:
    // flushing it now gives it back here, before the offset is set.
    std::fflush(stdin);
    lseek(STDIN_FILENO, offset, SEEK_SET);
}

// libc++'s std::cin reads through C's stdin, where a read error looks like the end of input and
// is told apart only by stdin's error flag.
bool standard_input_read_failed()
{
    return (exact_input != nullptr && exact_input->failed) || std::ferror(stdin) != 0;
}
