// SPDX-License-Identifier: MIT
#include "exact_input.h"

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

// How the bytes waiting on standard input are shown to the run before any is taken.
enum class look_kind {
    // tee(2) copies them into a pipe of the buffer's own, the mirror, which is read.
    pipe_tee,
    // recv(2) with MSG_PEEK copies them and leaves them in the socket.
    socket_peek,
    // No look, as where Linux refuses both: each byte is read, and so taken, when the run asks
    // for it.  That takes no byte the run does not consume, but the one a formatted read stops at.
    none,
};

// Whether a look failed because the call is refused or unsupported where the program runs (a
// sandbox's filter of system calls), rather than because the input failed.
bool look_refused(int error)
{
    return error == ENOSYS || error == EPERM || error == EACCES || error == EINVAL || error == EOPNOTSUPP;
}

// A stream buffer over standard input, a pipe or a stream socket, that shows the run the bytes
// waiting there and takes them only once the run has consumed every one it was shown and asks
// for more; what the run leaves of the last look is never taken.  The program's one class: no
// stream buffer of the standard library reads without taking.
class exact_input_buffer : public std::streambuf {
public:
    // Makes in read standard input through this buffer, by the look given.
    void start(std::istream& in, look_kind look);
    // Takes from standard input what in consumed of the last look, and gives in its own buffer
    // back: in reads nothing more.
    void finish(std::istream& in);
    // A read, a look or a take has failed: the input ended there, as at a read error.
    bool failed() const
    {
        return failed_;
    }

protected:
    int_type underflow() override;

private:
    // A pipe holds 64 KiB unless its writer has made it larger: a window of that size looks at
    // a full pipe's bytes in one go.
    static constexpr std::size_t WINDOW_BYTES = 65536;

    void take_consumed();
    bool take(std::size_t count);
    ssize_t show_next_bytes();
    ssize_t look_into_pipe();
    ssize_t look_into_socket();
    ssize_t read_one_byte();
    void stop_looking();

    look_kind look_ = look_kind::none;
    int mirror_read_ = -1;
    int mirror_write_ = -1;
    bool failed_ = false;
    std::streambuf* own_buffer_ = nullptr;

    // The bytes shown, and what a look into a pipe in packet mode copies past the first packet.
    // Arrays of known size, not pointers, so that each read into them is checked against their
    // size: by the compiler for a constant length, and where the build asks for it
    // (_FORTIFY_SOURCE) by the C library for the length of a take, known only at run time.
    static char window_[WINDOW_BYTES];
    static char dropped_[WINDOW_BYTES];
};

char exact_input_buffer::window_[WINDOW_BYTES];
char exact_input_buffer::dropped_[WINDOW_BYTES];

void exact_input_buffer::start(std::istream& in, look_kind look)
{
    look_ = look;
    failed_ = false;
    if (look_ == look_kind::pipe_tee) {
        int mirror[2];
        // Without a mirror there is no look into the pipe.
        if (pipe2(mirror, O_CLOEXEC) != 0) {
            look_ = look_kind::none;
        } else {
            mirror_read_ = mirror[0];
            mirror_write_ = mirror[1];
        }
    }
    own_buffer_ = in.rdbuf(this);
}

void exact_input_buffer::finish(std::istream& in)
{
    take_consumed();
    stop_looking();
    // Putting the buffer back clears the stream's state.
    in.rdbuf(own_buffer_);
}

// Called when the run has consumed every byte shown: takes them, then shows the next.
exact_input_buffer::int_type exact_input_buffer::underflow()
{
    take_consumed();
    if (failed_) return traits_type::eof();
    const ssize_t shown = show_next_bytes();
    if (shown <= 0) {
        if (shown < 0) failed_ = true;
        return traits_type::eof();
    }
    setg(window_, window_, window_ + shown);
    return traits_type::to_int_type(*gptr());
}

void exact_input_buffer::take_consumed()
{
    // With no look, the bytes shown were taken as they were read.
    if (look_ != look_kind::none && !take(static_cast<std::size_t>(gptr() - eback()))) failed_ = true;
    setg(window_, window_, window_);
}

// Reads and drops count bytes of standard input, at most a window's worth, that a look has
// shown already, and so wait there.
bool exact_input_buffer::take(std::size_t count)
{
    while (count > 0) {
        const ssize_t taken = read(STDIN_FILENO, window_, count);
        if (taken > 0) {
            count -= static_cast<std::size_t>(taken);
        } else if (taken == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Puts the next bytes of the input in the window: returns how many, 0 at the end of the input,
// -1 on an error.  A look refused once is refused again: the rest is read a byte at a time.
ssize_t exact_input_buffer::show_next_bytes()
{
    if (look_ != look_kind::none) {
        const ssize_t shown = look_ == look_kind::pipe_tee ? look_into_pipe() : look_into_socket();
        if (shown >= 0 || !look_refused(errno)) return shown;
        stop_looking();
    }
    return read_one_byte();
}

// Copies into the window the bytes waiting in the pipe, leaving them there: Linux duplicates
// them into the mirror, which is then read.  Waits for a byte as a read would.
ssize_t exact_input_buffer::look_into_pipe()
{
    ssize_t shown;
    do {
        shown = tee(STDIN_FILENO, mirror_write_, WINDOW_BYTES, 0);
    } while (shown < 0 && errno == EINTR);
    if (shown <= 0) return shown;
    // One read empties the mirror, but where the writer made the pipe's packets (O_DIRECT),
    // which a read takes one at a time, whole: the window then shows the first packet, which a
    // take takes whole, and the rest is dropped from the mirror.
    const ssize_t got = read(mirror_read_, window_, WINDOW_BYTES);
    for (ssize_t left = shown - got; got > 0 && left > 0;) {
        const ssize_t dropped = read(mirror_read_, dropped_, WINDOW_BYTES);
        if (dropped <= 0) return -1;
        left -= dropped;
    }
    return got;
}

ssize_t exact_input_buffer::look_into_socket()
{
    ssize_t shown;
    do {
        shown = recv(STDIN_FILENO, window_, WINDOW_BYTES, MSG_PEEK);
    } while (shown < 0 && errno == EINTR);
    return shown;
}

ssize_t exact_input_buffer::read_one_byte()
{
    ssize_t got;
    do {
        got = read(STDIN_FILENO, window_, 1);
    } while (got < 0 && errno == EINTR);
    return got;
}

void exact_input_buffer::stop_looking()
{
    look_ = look_kind::none;
    if (mirror_read_ < 0) return;
    close(mirror_read_);
    close(mirror_write_);
    mirror_read_ = mirror_write_ = -1;
}

// The buffer std::cin reads through while the run takes its input exactly.
exact_input_buffer exact_input;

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
    if (&in != &std::cin) return;
    struct stat status;
    if (fstat(STDIN_FILENO, &status) != 0) return;
    if (S_ISFIFO(status.st_mode)) {
        exact_input.start(in, look_kind::pipe_tee);
    } else if (S_ISSOCK(status.st_mode) && standard_input_is_stream_socket()) {
        exact_input.start(in, look_kind::socket_peek);
    }
}

void give_back_unread_input(std::istream& in)
{
    if (&in != &std::cin) return;
    if (in.rdbuf() == &exact_input) {
        exact_input.finish(in);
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
    return exact_input.failed() || std::ferror(stdin) != 0;
}
