// SPDX-License-Identifier: MIT
// Usage: nonblocking_stdin PROGRAM [ARGUMENT...]
// Runs PROGRAM with its standard input made non-blocking, as another program sharing it may
// leave it: a read before data has arrived fails with EAGAIN.
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: nonblocking_stdin PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags == -1 || fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK) == -1) {
        std::perror("nonblocking_stdin: fcntl");
        return 2;
    }
    execv(argv[1], argv + 1);
    std::perror("nonblocking_stdin: execv");
    return 2;
}
