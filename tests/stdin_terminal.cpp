// SPDX-License-Identifier: MIT
// Usage: stdin_terminal raw|canonical INPUT PROGRAM [ARGUMENT...]
// Runs PROGRAM with its standard input a pseudo-terminal, in raw mode or in canonical mode without
// echo, at which the bytes of the file INPUT (at most 4,000: what a terminal holds unread) were
// typed before PROGRAM starts.  The terminal's other side stays open in PROGRAM, and nobody reads
// it: the input never ends, as at a terminal nobody types at any more.  It starts no process of
// its own (see stdin_socket).  Exits with 77, ctest's skip, where no pseudo-terminal can be made,
// and with 2 on a bad argument.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What a terminal's line discipline holds unread, with room to spare.
constexpr std::size_t MOST_TYPED = 4000;

}  // namespace

int main(int argc, char** argv)
{
    const bool raw = argc >= 4 && std::strcmp(argv[1], "raw") == 0;
    if (argc < 4 || (!raw && std::strcmp(argv[1], "canonical") != 0)) {
        std::fprintf(stderr, "usage: stdin_terminal raw|canonical INPUT PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    char typed[MOST_TYPED + 1];
    std::FILE* input = std::fopen(argv[2], "rb");
    const std::size_t size = input != nullptr ? std::fread(typed, 1, sizeof typed, input) : 0;
    if (input == nullptr || size > MOST_TYPED) {
        std::fprintf(stderr, "stdin_terminal: %s: not a file of at most %zu bytes\n", argv[2], MOST_TYPED);
        return 2;
    }
    std::fclose(input);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    const int slave = master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 ? open(ptsname(master), O_RDWR | O_NOCTTY) : -1;
    termios mode{};
    if (slave < 0 || tcgetattr(slave, &mode) != 0) {
        std::printf("SKIPPED: no pseudo-terminal can be made here: %s\n", std::strerror(errno));
        return 77;
    }
    if (raw) {
        cfmakeraw(&mode);
    } else {
        mode.c_lflag |= ICANON;
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    }
    if (tcsetattr(slave, TCSANOW, &mode) != 0 || write(master, typed, size) != static_cast<ssize_t>(size) ||
        dup2(slave, STDIN_FILENO) != STDIN_FILENO) {
        std::perror("stdin_terminal");
        return 2;
    }
    close(slave);
    execvp(argv[3], argv + 3);
    std::perror("stdin_terminal: execvp");
    return 2;
}
