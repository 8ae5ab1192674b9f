// SPDX-License-Identifier: MIT
// Usage: refuse_calls CALL[@COUNT[/FAILURES]] ERROR PROGRAM [ARGUMENT...]
//        refuse_calls CALL[@COUNT[/FAILURES]] ERROR - < PIPE
// Runs PROGRAM with the system call CALL failing with ERROR, as a sandbox's filter of system calls
// makes it fail: a seccomp filter, which PROGRAM keeps across exec.  CALL is read, tee, recvmsg,
// lseek, lseek-set (lseek to an offset from the start of the file alone) or fstat (with the calls
// the C library makes for it: newfstatat, statx), each refused on standard input only, or pipe2,
// refused where it is asked for O_CLOEXEC; ERROR is one of ERRORS below.  With @COUNT, the first
// COUNT such calls go through and every later one fails, or with /FAILURES that many and then
// every other goes through again: this program then stays beside PROGRAM to answer for the
// filter, and exits as PROGRAM did.  With - for PROGRAM, it makes CALL itself,
// on its standard input, a pipe, COUNT times, then FAILURES times (once without /FAILURES), then
// once more with /FAILURES, and exits with 0 if the filter made just the calls it should fail
// with ERROR, 1 if not.  Exits with 77, ctest's skip, where no filter can be installed (qemu-user
// refuses one), and with 2 on a bad argument.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Where the low 32 bits of a 64-bit argument stand.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr unsigned LOW_WORD = 4;
#else
constexpr unsigned LOW_WORD = 0;
#endif

// The argument that says where an offset counts from: the C library's 64-bit lseek is _llseek on
// the architectures that have it.
#ifdef __NR__llseek
constexpr unsigned WHENCE_ARGUMENT = 4;
#else
constexpr unsigned WHENCE_ARGUMENT = 2;
#endif

struct named_number {
    const char* name;
    long number;
};

// Each name with every call that does its work on some architecture.
constexpr named_number CALLS[] = {
    {"read", __NR_read},
    {"tee", __NR_tee},
    {"pipe2", __NR_pipe2},
    {"recvmsg", __NR_recvmsg},
    {"lseek", __NR_lseek},
#ifdef __NR__llseek
    {"lseek", __NR__llseek},
#endif
#ifdef __NR__llseek
    {"lseek-set", __NR__llseek},
#else
    {"lseek-set", __NR_lseek},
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
    {"EAGAIN", EAGAIN},
    {"EINTR", EINTR},
};

template <std::size_t count>
std::vector<long> numbers_of(const named_number (&table)[count], const std::string& name)
{
    std::vector<long> numbers;
    for (const named_number& entry : table)
        if (name == entry.name) numbers.push_back(entry.number);
    return numbers;
}

bool is_listed_error(int error)
{
    for (const named_number& entry : ERRORS)
        if (entry.number == error) return true;
    return false;
}

// Makes the call named on standard input, a pipe: returns -1 with errno where it failed.
long make_call(const std::string& name)
{
    int ends[2];
    char byte;
    struct stat status;
    if (name == "read") return read(STDIN_FILENO, &byte, 0);
    if (name == "tee") return pipe(ends) == 0 ? tee(STDIN_FILENO, ends[1], 1, SPLICE_F_NONBLOCK) : 0;
    if (name == "pipe2") return pipe2(ends, O_CLOEXEC);
    if (name == "recvmsg") {
        msghdr message{};
        return recvmsg(STDIN_FILENO, &message, MSG_PEEK | MSG_DONTWAIT);
    }
    if (name == "lseek" || name == "lseek-set") return lseek(STDIN_FILENO, 0, SEEK_SET);
    return fstat(STDIN_FILENO, &status);
}

// Whether the call named goes through, succeeding or failing with no error of ERRORS.
bool goes_through(const std::string& name)
{
    return make_call(name) != -1 || !is_listed_error(errno);
}

// Whether the call named goes through count times, is then refused with error, as the filter
// makes it, failures times, and where failures is not LONG_MAX goes through once more.  An lseek
// from where the offset stands always goes through, but for lseek's own refusal.
bool refused_here(const std::string& name, long count, long failures, long error)
{
    if (name == "lseek-set" && lseek(STDIN_FILENO, 0, SEEK_CUR) == -1 && is_listed_error(errno)) return false;
    for (long i = 0; i < count; ++i)
        if (!goes_through(name)) return false;
    for (long i = 0; i < (failures == LONG_MAX ? 1 : failures); ++i)
        if (make_call(name) != -1 || errno != error) return false;
    return failures == LONG_MAX || goes_through(name);
}

// The filter: the calls numbered get result where they are made on standard input (for pipe2,
// with O_CLOEXEC; for lseek-set, to an offset from the start); every other call is allowed.
std::vector<sock_filter> filter_for(const std::string& name, const std::vector<long>& calls, unsigned result)
{
    const bool is_pipe2 = name == "pipe2";
    const auto argument_word = [](unsigned argument) {
        return static_cast<unsigned>(offsetof(seccomp_data, args)) + 8 * argument + LOW_WORD;
    };
    std::vector<sock_filter> instructions = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // A match jumps past the other numbers and the allow that follows them.
        const auto to_match = static_cast<unsigned char>(calls.size() - i);
        instructions.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(calls[i]), to_match, 0));
    }
    const sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    instructions.push_back(allow);
    // A mismatch of the argument jumps to the allow at the end.
    const unsigned expected = is_pipe2 ? unsigned{O_CLOEXEC} : unsigned{STDIN_FILENO};
    const unsigned char to_allow = name == "lseek-set" ? 3 : 1;
    const sock_filter check_first[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument_word(is_pipe2 ? 1 : 0)),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, is_pipe2 ? unsigned{O_CLOEXEC} : ~0U),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, expected, 0, to_allow),
    };
    instructions.insert(instructions.end(), std::begin(check_first), std::end(check_first));
    if (name == "lseek-set") {
        instructions.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument_word(WHENCE_ARGUMENT)));
        instructions.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SEEK_SET, 0, 1));
    }
    instructions.push_back(BPF_STMT(BPF_RET | BPF_K, result));
    instructions.push_back(allow);
    return instructions;
}

// Installs the filter; returns its listener where the calls go to this program, else 0, and -1
// where no filter can be installed.
int install(std::vector<sock_filter>& instructions, bool with_listener)
{
    sock_fprog filter = {static_cast<unsigned short>(instructions.size()), instructions.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
    const long flags = with_listener ? SECCOMP_FILTER_FLAG_NEW_LISTENER : 0;
    return static_cast<int>(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &filter));
}

// Answers for the filter until the child has exited: the first count calls go through, the next
// failures fail with error, and the rest go through.  Then exits as the child did.  This program
// makes none of the calls filtered.
[[noreturn]] void answer_calls(int listener, pid_t child, long count, long failures, long error)
{
    const int child_exit = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (child_exit < 0) {
        std::perror("refuse_calls: pidfd_open");
        std::exit(2);
    }
    for (long made = 0;;) {
        pollfd events[] = {{listener, POLLIN, 0}, {child_exit, POLLIN, 0}};
        if (poll(events, 2, -1) < 0) continue;
        if ((events[0].revents & POLLIN) != 0) {
            seccomp_notif call{};
            if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) continue;
            seccomp_notif_resp answer{};
            answer.id = call.id;
            const long made_before = made++;
            if (made_before < count || made_before - count >= failures) {
                answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            } else {
                answer.error = static_cast<int>(-error);
            }
            ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
        } else if ((events[1].revents & POLLIN) != 0) {
            break;
        }
    }
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string call = argc >= 4 ? argv[1] : "";
    long count = 0;
    long failures = LONG_MAX;
    const std::size_t at = call.find('@');
    if (at != std::string::npos) {
        char* end;
        count = std::strtol(call.c_str() + at + 1, &end, 10);
        if (*end == '/') failures = std::strtol(end + 1, nullptr, 10);
        call.resize(at);
    }
    const std::vector<long> calls = numbers_of(CALLS, call);
    const std::vector<long> errors = numbers_of(ERRORS, argc >= 4 ? argv[2] : "");
    if (calls.empty() || errors.empty() || count < 0 || failures < 1) {
        std::fprintf(stderr, "usage: refuse_calls read|tee|pipe2|recvmsg|lseek|lseek-set|fstat[@COUNT[/FAILURES]] ERROR PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const bool counted = at != std::string::npos;
    const unsigned refusal = SECCOMP_RET_ERRNO | (static_cast<unsigned>(errors[0]) & SECCOMP_RET_DATA);
    std::vector<sock_filter> instructions = filter_for(call, calls, counted ? SECCOMP_RET_USER_NOTIF : refusal);
    const int listener = install(instructions, counted);
    if (listener < 0) {
        std::printf("SKIPPED: no seccomp filter can be installed here: %s\n", std::strerror(errno));
        return 77;
    }
    const bool probe = std::strcmp(argv[3], "-") == 0;
    // The program answering for the filter is filtered too, and makes none of the calls itself.
    const pid_t child = counted ? fork() : 0;
    if (child < 0) {
        std::perror("refuse_calls: fork");
        return 2;
    }
    if (child > 0) answer_calls(listener, child, count, failures, errors[0]);
    if (counted) close(listener);
    if (probe) {
        if (refused_here(call, count, failures, errors[0])) return 0;
        std::fprintf(stderr, "refuse_calls: the filter did not make %s fail with %s as it should\n", argv[1], argv[2]);
        return 1;
    }
    execvp(argv[3], argv + 3);
    std::perror("refuse_calls: execvp");
    return 2;
}
