// SPDX-License-Identifier: MIT
#include "exact_input.h"

#include <cerrno>
#include <cstddef>
#include <iostream>
#include <streambuf>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How the run reads standard input and leaves the rest to the next reader, decided at the start.
enum class input_way {
    // A regular file is read ahead, and its offset set back at the end.
    file_offset,
    // A pipe's bytes are copied by tee(2) into a pipe of the buffer's own, the mirror, which is
    // read; they are taken once the run has consumed them.
    pipe_tee,
    // A socket's bytes are copied by recvmsg(2) with MSG_PEEK, which leaves them there; they are
    // taken once the run has consumed them.
    socket_peek,
    // Each read takes what it shows, and so asks for one byte.
    bytes,
};

// A file is read ahead as far as a full pipe of the default size is looked at: the window's pages
// past these are never touched, which keeps the run's memory below cat's.
constexpr std::size_t FILE_READ_BYTES = 65536;

// tee(2) cuts the last buffer it copies to the length it is asked for, and a packet cut short in
// the mirror would be taken whole from the pipe, its rest dropped unseen.  Asked for more than any
// mirror can hold, whatever the page size, it copies whole buffers only.
constexpr std::size_t TEE_BYTES = std::size_t{1} << 30;

// A call that fails with EINTR, though the program catches no signal, or with EAGAIN while the
// input is ready, fails so only where a filter of system calls makes it: after this many failures
// in a row, a few milliseconds apart, well within a second, it has failed for good.
constexpr int MAX_FUTILE_RETRIES = 100;
constexpr int FUTILE_RETRY_PAUSE_MS = 2;

// Whether standard input had to be waited for, and now has a byte or its end to give: false where
// it was ready at once, and where the wait failed or was interrupted.
bool waited_for_input()
{
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) != 0) return false;
    return poll(&input, 1, -1) > 0;
}

// Makes call, a read of standard input or a look at it, as if the input were blocking: again once
// a non-blocking input that had nothing has something, and again a few times, paused, where it
// failed with EINTR or EAGAIN for no reason the input shows.
template <typename system_call>
ssize_t as_blocking(system_call call)
{
    for (int futile_retries = 0;;) {
        const ssize_t result = call();
        if (result >= 0 || (errno != EINTR && errno != EAGAIN)) return result;
        if (errno == EAGAIN && waited_for_input()) continue;
        if (++futile_retries > MAX_FUTILE_RETRIES) return -1;
        poll(nullptr, 0, FUTILE_RETRY_PAUSE_MS);
    }
}

// Whether standard input is a terminal whose reads may return nothing at once, with no end of
// input: one in non-canonical mode with a minimum of no bytes (VMIN 0).
bool standard_input_is_terminal_without_minimum()
{
    termios mode;
    return tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ICANON) == 0 && mode.c_cc[VMIN] == 0;
}

// A stream buffer over standard input that takes from it no byte the run has not consumed.  It
// shows the run the bytes waiting there and takes them only once the run has consumed every one
// it was shown and asks for more; what the run leaves of the last look is never taken.  Where no
// look works it reads a byte at a time, which takes the one byte a formatted read stops at.  The
// program's one class: no stream buffer of the standard library reads without taking.
class exact_input_buffer : public std::streambuf {
public:
    // Makes in read standard input through this buffer, the way given where the calls its end
    // needs work, a byte at a time where they do not.
    void start(std::istream& in, input_way way, off_t file_offset);
    // Takes from standard input what in consumed of the last look, or sets a file's offset just
    // past it.  Called once, at the end: false where that fails or a read has failed before.
    bool finish();
    // A read, a look or a take has failed: the input ended there, as at a read error.
    bool failed() const
    {
        return failed_;
    }

protected:
    int_type underflow() override;

private:
    bool set_file_offset_back();
    bool take_consumed();
    bool take(std::size_t count);
    ssize_t show_next_bytes();
    ssize_t look_into_pipe();
    ssize_t look_into_socket();
    ssize_t read_file();
    ssize_t read_byte();
    void stop_looking();
    void close_mirror();

    input_way way_ = input_way::bytes;
    // A look has worked on this input: from then on a failed look is the input's failure.
    bool looked_ = false;
    bool failed_ = false;
    bool terminal_without_minimum_ = false;
    // The file's offset just past the bytes read into the window.
    off_t file_offset_ = 0;
    int mirror_read_ = -1;
    int mirror_write_ = -1;
    // What the mirror holds that the window has not shown yet.
    std::size_t mirrored_ = 0;

    // The bytes shown.  An array of known size, not a pointer, so that each read into it is
    // checked against its size: by the compiler for a constant length, and where the build asks
    // for it (_FORTIFY_SOURCE) by the C library for a length known only at run time.
    static char window_[LONGEST_MESSAGE_BYTES];
};

char exact_input_buffer::window_[LONGEST_MESSAGE_BYTES];

void exact_input_buffer::start(std::istream& in, input_way way, off_t file_offset)
{
    way_ = way;
    file_offset_ = file_offset;
    looked_ = failed_ = false;
    if (way_ == input_way::pipe_tee) {
        int mirror[2];
        // Without a mirror there is no look into the pipe.
        if (pipe2(mirror, O_CLOEXEC) != 0) {
            way_ = input_way::bytes;
        } else {
            mirror_read_ = mirror[0];
            mirror_write_ = mirror[1];
        }
    }
    terminal_without_minimum_ = way_ == input_way::bytes && standard_input_is_terminal_without_minimum();
    setg(window_, window_, window_);
    in.rdbuf(this);
}

bool exact_input_buffer::finish()
{
    const bool left_in_place = !failed_ && (way_ == input_way::file_offset ? set_file_offset_back() : take_consumed());
    close_mirror();
    return left_in_place;
}

// Sets the file's offset just past the last byte the run consumed.
bool exact_input_buffer::set_file_offset_back()
{
    const off_t consumed_offset = file_offset_ - (egptr() - gptr());
    return lseek(STDIN_FILENO, consumed_offset, SEEK_SET) == consumed_offset;
}

// Called when the run has consumed every byte shown: takes them, then shows the next.
exact_input_buffer::int_type exact_input_buffer::underflow()
{
    if (failed_ || !take_consumed()) {
        failed_ = true;
        return traits_type::eof();
    }
    const ssize_t shown = show_next_bytes();
    if (shown <= 0) {
        if (shown < 0) failed_ = true;
        return traits_type::eof();
    }
    setg(window_, window_, window_ + shown);
    return traits_type::to_int_type(*gptr());
}

// Takes what the run consumed of the last look; where the input was read without a look, the
// bytes shown were taken as they were read.
bool exact_input_buffer::take_consumed()
{
    const bool looks = way_ == input_way::pipe_tee || way_ == input_way::socket_peek;
    const bool taken = !looks || take(static_cast<std::size_t>(gptr() - eback()));
    setg(window_, window_, window_);
    return taken;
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
// -1 on an error.  A first look that fails, whatever the reason, has taken nothing, and the input
// is read a byte at a time from then on; a look that fails after one has worked is the input's
// failure.
ssize_t exact_input_buffer::show_next_bytes()
{
    if (way_ == input_way::file_offset) return read_file();
    if (way_ == input_way::bytes) return read_byte();
    const ssize_t shown = way_ == input_way::pipe_tee ? look_into_pipe() : look_into_socket();
    if (shown >= 0 || looked_) {
        looked_ = true;
        return shown;
    }
    stop_looking();
    return read_byte();
}

// Copies into the window the next bytes waiting in the pipe, leaving them there: Linux
// duplicates them into the mirror, and the window shows one read of it, which takes all it holds
// or, where the writer makes packets, one packet.  The mirror is filled again once it is empty.
ssize_t exact_input_buffer::look_into_pipe()
{
    if (mirrored_ == 0) {
        const ssize_t copied = as_blocking([this] { return tee(STDIN_FILENO, mirror_write_, TEE_BYTES, 0); });
        if (copied <= 0) return copied;
        mirrored_ = static_cast<std::size_t>(copied);
    }
    // The mirror holds what it is asked for: the read neither waits nor is interrupted.
    const ssize_t shown = read(mirror_read_, window_, sizeof window_);
    if (shown <= 0) return -1;
    mirrored_ -= static_cast<std::size_t>(shown);
    return shown;
}

// Copies into the window the bytes waiting in the socket, or its next message, leaving them
// there.  A message longer than the window would be taken whole and its unseen rest dropped: it
// is a read error.
ssize_t exact_input_buffer::look_into_socket()
{
    iovec window = {window_, sizeof window_};
    msghdr message{};
    message.msg_iov = &window;
    message.msg_iovlen = 1;
    const ssize_t shown = as_blocking([&message] { return recvmsg(STDIN_FILENO, &message, MSG_PEEK); });
    // Not a look that fails, after which reads of a byte would drop the rest of it as well.
    if (shown >= 0 && (message.msg_flags & MSG_TRUNC) != 0) {
        failed_ = true;
        return 0;
    }
    return shown;
}

ssize_t exact_input_buffer::read_file()
{
    const ssize_t got = as_blocking([] { return read(STDIN_FILENO, window_, FILE_READ_BYTES); });
    if (got > 0) file_offset_ += got;
    return got;
}

// A terminal without a minimum gives nothing, at once, until a byte is typed: its read is made
// again once the terminal has one, and meets the end only where the terminal is hung up or
// still gives nothing.
ssize_t exact_input_buffer::read_byte()
{
    const ssize_t got = as_blocking([] { return read(STDIN_FILENO, window_, 1); });
    if (got != 0 || !terminal_without_minimum_) return got;
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    int ready;
    int interrupted = 0;
    while ((ready = poll(&input, 1, -1)) < 0 && errno == EINTR && ++interrupted <= MAX_FUTILE_RETRIES) {
    }
    if (ready < 0) return -1;
    if ((input.revents & (POLLHUP | POLLERR)) != 0) return 0;
    return as_blocking([] { return read(STDIN_FILENO, window_, 1); });
}

void exact_input_buffer::stop_looking()
{
    close_mirror();
    way_ = input_way::bytes;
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

// The way to read standard input: a regular file's only where its offset can be told and set,
// as the end sets it; a pipe's or a socket's by its kind; otherwise a byte at a time.
input_way way_for_standard_input(off_t& file_offset)
{
    struct stat status;
    if (fstat(STDIN_FILENO, &status) != 0) return input_way::bytes;
    if (S_ISREG(status.st_mode)) {
        file_offset = lseek(STDIN_FILENO, 0, SEEK_CUR);
        if (file_offset >= 0 && lseek(STDIN_FILENO, file_offset, SEEK_SET) == file_offset)
            return input_way::file_offset;
        return input_way::bytes;
    }
    if (S_ISFIFO(status.st_mode)) return input_way::pipe_tee;
    if (S_ISSOCK(status.st_mode)) return input_way::socket_peek;
    return input_way::bytes;
}

}  // namespace

void read_input_exactly(std::istream& in)
{
    if (&in != &std::cin) return;
    off_t file_offset = 0;
    const input_way way = way_for_standard_input(file_offset);
    exact_input.start(in, way, file_offset);
}

bool give_back_unread_input(std::istream& in)
{
    if (&in != &std::cin || in.rdbuf() != &exact_input) return true;
    return exact_input.finish();
}

bool standard_input_read_failed()
{
    return exact_input.failed();
}
