// SPDX-License-Identifier: MIT
// Usage: stdin_socket PROGRAM [ARGUMENT...]
// Runs PROGRAM with its standard input one end of a stream socket, as a service started for each
// connection has it, and sends it this program's own standard input through the other end, which
// is then shut for writing: the end of the input.  Exits with PROGRAM's status.
#include <cerrno>
#include <cstddef>
#include <cstdio>

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Sends everything on standard input to socket, until the input ends or the peer stops reading.
void send_standard_input(int socket)
{
    char bytes[65536];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t put = send(socket, bytes + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return;
            sent += put;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: stdin_socket PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        std::perror("stdin_socket: socketpair");
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("stdin_socket: fork");
        return 2;
    }
    if (child == 0) {
        dup2(ends[1], STDIN_FILENO);
        close(ends[0]);
        close(ends[1]);
        execvp(argv[1], argv + 1);
        std::perror("stdin_socket: execvp");
        _exit(2);
    }
    close(ends[1]);
    send_standard_input(ends[0]);
    shutdown(ends[0], SHUT_WR);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
