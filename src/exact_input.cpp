// SPDX-License-Identifier: MIT
#include "exact_input.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <streambuf>

#include <fcntl.h>
#include <poll.h>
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
    // No look: each read takes what it shows, and so asks for one byte.
    none,
};

// A pipe holds 64 KiB unless its writer has made it larger: a window of that size looks at a
// full pipe's bytes in one go.
constexpr std::size_t WINDOW_BYTES = 65536;

// Waits until standard input has a byte, or its end, to give.  False where it cannot wait.
bool wait_for_input()
{
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    int ready;
    do {
        ready = poll(&input, 1, -1);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// Makes call, a read of standard input or a look at it, as if the input were blocking: again
// when a signal interrupts it, and once there is input where a non-blocking one has none yet.
template <typename system_call>
ssize_t as_blocking(system_call call)
{
    for (;;) {
        const ssize_t result = call();
        if (result >= 0) return result;
        if (errno == EINTR) continue;
        if (errno != EAGAIN || !wait_for_input()) return -1;
    }
}

// A stream buffer over standard input that takes from it no byte the run has not consumed.  It
// shows the run the bytes waiting there and takes them only once the run has consumed every one
// it was shown and asks for more; what the run leaves of the last look is never taken.  Where no
// look works it reads a byte at a time, which takes the one byte a formatted read stops at.  The
// program's one class: no stream buffer of the standard library reads without taking.
class exact_input_buffer : public std::streambuf {
public:
    // Makes in read standard input through this buffer, by the look given while it works.
    void start(std::istream& in, look_kind look);
    // Takes from standard input what in consumed of the last look.  Called once, at the end.
    void finish();
    // A read, a look or a take has failed: the input ended there, as at a read error.
    bool failed() const
    {
        return failed_;
    }

protected:
    int_type underflow() override;

private:
    void take_consumed();
    bool take(std::size_t count);
    ssize_t show_next_bytes();
    ssize_t look_into_pipe();
    ssize_t look_into_socket();
    ssize_t read_without_look();
    void stop_looking();
    void close_mirror();

    look_kind look_ = look_kind::none;
    int mirror_read_ = -1;
    int mirror_write_ = -1;
    // What the mirror holds that the window has not shown yet.
    std::size_t mirrored_ = 0;
    bool failed_ = false;

    // The bytes shown.  An array of known size, not a pointer, so that each read into it is
    // checked against its size: by the compiler for a constant length, and where the build asks
    // for it (_FORTIFY_SOURCE) by the C library for a length known only at run time.
    static char window_[WINDOW_BYTES];
};

char exact_input_buffer::window_[WINDOW_BYTES];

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
    setg(window_, window_, window_);
    in.rdbuf(this);
}

void exact_input_buffer::finish()
{
    take_consumed();
    close_mirror();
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
    // Without a look, the bytes shown were taken as they were read.
    if (look_ != look_kind::none && !take(static_cast<std::size_t>(gptr() - eback()))) failed_ = true;
    setg(window_, window_, window_);
}

// Reads and drops count bytes of standard input, at most a window's worth, that a look has
// shown already, and so wait there.
bool exact_input_buffer::take(std::size_t count)
{
    while (count > 0) {
        const ssize_t taken = as_blocking([count] { return read(STDIN_FILENO, window_, count); });
        if (taken <= 0) return false;
        count -= static_cast<std::size_t>(taken);
    }
    return true;
}

// Puts the next bytes of the input in the window: returns how many, 0 at the end of the input,
// -1 on an error.  A look that fails, whatever the reason, has taken nothing, and the input is
// read without one from then on: where that fails too, the input has failed.
ssize_t exact_input_buffer::show_next_bytes()
{
    if (look_ != look_kind::none) {
        const ssize_t shown = look_ == look_kind::pipe_tee ? look_into_pipe() : look_into_socket();
        if (shown >= 0) return shown;
        stop_looking();
    }
    return read_without_look();
}

// Copies into the window the next bytes waiting in the pipe, leaving them there: Linux
// duplicates them into the mirror, and the window shows one read of it, which takes all it holds
// or, where the writer makes packets, one packet.  The mirror is filled again once it is empty.
ssize_t exact_input_buffer::look_into_pipe()
{
    if (mirrored_ == 0) {
        const ssize_t copied = as_blocking([this] { return tee(STDIN_FILENO, mirror_write_, WINDOW_BYTES, 0); });
        if (copied <= 0) return copied;
        mirrored_ = static_cast<std::size_t>(copied);
    }
    // The mirror holds what it is asked for: the read neither waits nor is interrupted.
    const ssize_t shown = read(mirror_read_, window_, WINDOW_BYTES);
    if (shown <= 0) return -1;
    mirrored_ -= static_cast<std::size_t>(shown);
    return shown;
}

ssize_t exact_input_buffer::look_into_socket()
{
    return as_blocking([] { return recv(STDIN_FILENO, window_, WINDOW_BYTES, MSG_PEEK); });
}

ssize_t exact_input_buffer::read_without_look()
{
    return as_blocking([] { return read(STDIN_FILENO, window_, 1); });
}

void exact_input_buffer::stop_looking()
{
    close_mirror();
    look_ = look_kind::none;
}

void exact_input_buffer::close_mirror()
{
    if (mirror_read_ < 0) return;
    close(mirror_read_);
    close(mirror_write_);
    mirror_read_ = mirror_write_ = -1;
    mirrored_ = 0;
}

// The buffer std::cin reads through while the run takes its input exactly.
exact_input_buffer exact_input;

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
    const bool kind_told = fstat(STDIN_FILENO, &status) == 0;
    // A regular file whose offset can be set is read ahead, through std::cin's own buffer, and
    // its offset set back at the end.
    if (kind_told && S_ISREG(status.st_mode) && lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0) return;
    look_kind look = look_kind::none;
    if (kind_told && S_ISFIFO(status.st_mode)) {
        look = look_kind::pipe_tee;
    } else if (kind_told && S_ISSOCK(status.st_mode)) {
        look = look_kind::socket_peek;
    }
    exact_input.start(in, look);
}

void give_back_unread_input(std::istream& in)
{
    if (&in != &std::cin) return;
    if (in.rdbuf() == &exact_input) {
        exact_input.finish();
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
