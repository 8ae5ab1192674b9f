// SPDX-License-Identifier: MIT
// Usage: stdin_filled_pipe FILE PROGRAM [ARGUMENT...]
// Runs PROGRAM with its standard input a pipe that already holds all of FILE (at most 1 MiB, an
// unprivileged process's largest pipe), its writing end closed: what PROGRAM does with the pipe
// then depends on PROGRAM alone, not on how fast a writer keeps up.
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int PIPE_BYTES = 1 << 20;

[[noreturn]] void fail(const char* what)
{
    std::perror(what);
    _exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: stdin_filled_pipe FILE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    int ends[2];
    if (pipe(ends) != 0) fail("stdin_filled_pipe: pipe");
    if (fcntl(ends[1], F_SETPIPE_SZ, PIPE_BYTES) < 0) fail("stdin_filled_pipe: a pipe of 1 MiB");
    const int file = open(argv[1], O_RDONLY);
    if (file < 0) fail(argv[1]);
    char bytes[65536];
    for (ssize_t got; (got = read(file, bytes, sizeof bytes)) != 0;) {
        // The pipe is never read while it is filled: a file larger than it would block here.
        if (got < 0 || write(ends[1], bytes, static_cast<std::size_t>(got)) != got) fail("stdin_filled_pipe: filling the pipe");
    }
    close(file);
    close(ends[1]);
    if (dup2(ends[0], STDIN_FILENO) < 0) fail("stdin_filled_pipe: dup2");
    close(ends[0]);
    execvp(argv[2], argv + 2);
    fail("stdin_filled_pipe: execvp");
}
