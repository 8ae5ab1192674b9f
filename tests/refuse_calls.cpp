// SPDX-License-Identifier: MIT
// Usage: refuse_calls CALL ERROR PROGRAM [ARGUMENT...]
//        refuse_calls CALL ERROR - < PIPE
// Runs PROGRAM with the system call CALL failing with ERROR, as a sandbox's filter of system calls
// makes it fail: a seccomp filter, which PROGRAM keeps across exec.  CALL is tee, recvfrom,
// getsockopt, lseek or fstat (with the calls the C library makes for it: newfstatat, statx),
// each refused on standard input only, or pipe2, refused where it is asked for O_CLOEXEC; ERROR
// is one of ERRORS below.  With - for PROGRAM, it makes CALL itself on its standard input, a
// pipe, and exits with 0 if the filter refused it with ERROR, 1 if not.  Exits with 77, ctest's
// skip, where no filter can be installed (qemu-user refuses one), and with 2 on a bad argument.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Where the low 32 bits of a 64-bit argument stand.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr unsigned LOW_WORD = 4;
#else
constexpr unsigned LOW_WORD = 0;
#endif

struct named_number {
    const char* name;
    long number;
};

// Each name with every call that does its work on some architecture.
constexpr named_number CALLS[] = {
    {"tee", __NR_tee},
    {"pipe2", __NR_pipe2},
    {"recvfrom", __NR_recvfrom},
    {"getsockopt", __NR_getsockopt},
    {"lseek", __NR_lseek},
#ifdef __NR__llseek
    {"lseek", __NR__llseek},
#endif
#ifdef __NR_fstat
    {"fstat", __NR_fstat},
#endif
#ifdef __NR_fstat64
    {"fstat", __NR_fstat64},
#endif
#ifdef __NR_newfstatat
    {"fstat", __NR_newfstatat},
#endif
#ifdef __NR_fstatat64
    {"fstat", __NR_fstatat64},
#endif
    {"fstat", __NR_statx},
};
constexpr named_number ERRORS[] = {
    {"ENOSYS", ENOSYS},
    {"EPERM", EPERM},
    {"EINVAL", EINVAL},
    {"EOPNOTSUPP", EOPNOTSUPP},
    {"EMFILE", EMFILE},
    {"ENFILE", ENFILE},
    {"EIO", EIO},
    {"EBADF", EBADF},
    {"EFAULT", EFAULT},
    {"ENOMEM", ENOMEM},
};

template <std::size_t count>
std::vector<long> numbers_of(const named_number (&table)[count], const char* name)
{
    std::vector<long> numbers;
    for (const named_number& entry : table)
        if (std::strcmp(entry.name, name) == 0) numbers.push_back(entry.number);
    return numbers;
}

// Makes the call named on standard input, a pipe, where each of them fails, or succeeds, with no
// error of ERRORS: returns whether it failed with error, as the filter makes it.
bool refused_here(const char* name, long error)
{
    int ends[2];
    char byte;
    struct stat status;
    int type;
    socklen_t length = sizeof type;
    long result;
    if (std::strcmp(name, "tee") == 0) {
        result = pipe(ends) == 0 ? tee(STDIN_FILENO, ends[1], 1, SPLICE_F_NONBLOCK) : 0;
    } else if (std::strcmp(name, "pipe2") == 0) {
        result = pipe2(ends, O_CLOEXEC);
    } else if (std::strcmp(name, "recvfrom") == 0) {
        result = recv(STDIN_FILENO, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } else if (std::strcmp(name, "getsockopt") == 0) {
        result = getsockopt(STDIN_FILENO, SOL_SOCKET, SO_TYPE, &type, &length);
    } else if (std::strcmp(name, "lseek") == 0) {
        result = lseek(STDIN_FILENO, 0, SEEK_CUR);
    } else {
        result = fstat(STDIN_FILENO, &status);
    }
    return result == -1 && errno == error;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<long> calls = numbers_of(CALLS, argc >= 4 ? argv[1] : "");
    const std::vector<long> errors = numbers_of(ERRORS, argc >= 4 ? argv[2] : "");
    if (calls.empty() || errors.empty()) {
        std::fprintf(stderr, "usage: refuse_calls tee|pipe2|recvfrom|getsockopt|lseek|fstat ERROR PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    // The call's number decides, as the program makes its own architecture's calls only; then, for
    // pipe2, the flag O_CLOEXEC, which the sanitizers' own pipes, made to check memory, go
    // without, and for the others a first argument of standard input.
    const bool is_pipe2 = calls[0] == __NR_pipe2;
    const unsigned argument = is_pipe2 ? 1 : 0;
    const unsigned mask = is_pipe2 ? O_CLOEXEC : ~0U;
    const unsigned value = is_pipe2 ? O_CLOEXEC : STDIN_FILENO;
    std::vector<sock_filter> instructions = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // A match jumps past the other numbers and the allow that follows them.
        const auto to_match = static_cast<unsigned char>(calls.size() - i);
        instructions.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(calls[i]), to_match, 0));
    }
    const unsigned argument_word = static_cast<unsigned>(offsetof(seccomp_data, args)) + 8 * argument + LOW_WORD;
    const unsigned refusal = SECCOMP_RET_ERRNO | (static_cast<unsigned>(errors[0]) & SECCOMP_RET_DATA);
    const sock_filter on_match[] = {
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument_word),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, refusal),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    instructions.insert(instructions.end(), std::begin(on_match), std::end(on_match));
    sock_fprog filter = {static_cast<unsigned short>(instructions.size()), instructions.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
        std::printf("SKIPPED: no seccomp filter can be installed here: %s\n", std::strerror(errno));
        return 77;
    }
    if (std::strcmp(argv[3], "-") == 0) {
        if (refused_here(argv[1], errors[0])) return 0;
        std::fprintf(stderr, "refuse_calls: the filter did not refuse %s with %s\n", argv[1], argv[2]);
        return 1;
    }
    execvp(argv[3], argv + 3);
    std::perror("refuse_calls: execvp");
    return 2;
}
