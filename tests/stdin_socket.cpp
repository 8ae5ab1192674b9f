// SPDX-License-Identifier: MIT
// Usage: stdin_socket PROGRAM [ARGUMENT...]
// Runs PROGRAM with its standard input one end of a stream socket, as a service started for each
// connection has it, while cat sends this program's own standard input through the other end and
// closes it: the end of the input.  Exits with PROGRAM's status.  It starts no process of its own,
// but execs the shell that starts cat and PROGRAM: under qemu-user, a fork of some emulated
// programs (dynamically linked i386 ones) never returns in the child.
#include <cstdio>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The socket's two ends, as the shell below finds them.
constexpr int SENDING_END = 3;
constexpr int RECEIVING_END = 4;

// cat gets the shell's standard input on another descriptor: an asynchronous command's own
// standard input is /dev/null.
constexpr char RELAY[] =
    "exec 5<&0; cat <&5 >&3 3>&- 4<&- 5<&- & exec 3>&- 5<&-; exec \"$@\" <&4 4<&-";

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
    // Each end moves to its place through a number above both, in case one already holds it.
    const int high = 10;
    if (dup2(ends[0], high) < 0 || dup2(ends[1], high + 1) < 0 || dup2(high, SENDING_END) < 0 ||
        dup2(high + 1, RECEIVING_END) < 0) {
        std::perror("stdin_socket: dup2");
        return 2;
    }
    for (int descriptor : {ends[0], ends[1], high, high + 1})
        if (descriptor != SENDING_END && descriptor != RECEIVING_END) close(descriptor);
    std::vector<std::string> words = {"sh", "-c", RELAY, "stdin_socket"};
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    std::vector<char*> shell_argv;
    for (std::string& word : words) shell_argv.push_back(&word[0]);
    shell_argv.push_back(nullptr);
    execvp(shell_argv[0], shell_argv.data());
    std::perror("stdin_socket: execvp sh");
    return 2;
}
