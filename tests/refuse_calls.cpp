// SPDX-License-Identifier: MIT
// Usage: refuse_calls CALL ERROR PROGRAM [ARGUMENT...]
// Runs PROGRAM with the system call CALL (tee, pipe2 or recvfrom) failing with ERROR (ENOSYS,
// EPERM, EINVAL, EOPNOTSUPP, EMFILE or ENFILE), as a sandbox's filter of system calls makes it
// fail: a seccomp filter, which PROGRAM keeps across exec.  Exits with 77, ctest's skip, where no
// filter can be installed (qemu-user refuses one), and with 2 on a bad argument.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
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

constexpr named_number CALLS[] = {{"tee", __NR_tee}, {"pipe2", __NR_pipe2}, {"recvfrom", __NR_recvfrom}};
constexpr named_number ERRORS[] = {{"ENOSYS", ENOSYS}, {"EPERM", EPERM}, {"EINVAL", EINVAL}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EMFILE", EMFILE}, {"ENFILE", ENFILE}};

template <std::size_t count>
long number_of(const named_number (&table)[count], const char* name)
{
    for (const named_number& entry : table)
        if (std::strcmp(entry.name, name) == 0) return entry.number;
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    const long call = argc >= 4 ? number_of(CALLS, argv[1]) : -1;
    const long error = argc >= 4 ? number_of(ERRORS, argv[2]) : -1;
    if (call < 0 || error < 0) {
        std::fprintf(stderr,
                     "usage: refuse_calls tee|pipe2|recvfrom ENOSYS|EPERM|EINVAL|EOPNOTSUPP|EMFILE|ENFILE "
                     "PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    // The call's number decides, as the program makes its own architecture's calls only; for
    // pipe2, so does the flag O_CLOEXEC, which the sanitizers' own pipes, made to check memory,
    // go without.
    const unsigned flags_asked = call == __NR_pipe2 ? O_CLOEXEC : 0;
    sock_filter instructions[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1]) + LOW_WORD),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, flags_asked),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, flags_asked, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter = {static_cast<unsigned short>(sizeof instructions / sizeof instructions[0]), instructions};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
        std::printf("SKIPPED: no seccomp filter can be installed here: %s\n", std::strerror(errno));
        return 77;
    }
    execvp(argv[3], argv + 3);
    std::perror("refuse_calls: execvp");
    return 2;
}
