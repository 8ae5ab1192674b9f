// SPDX-License-Identifier: MIT
// Usage: pair_timer PAIRS INPUT BASELINE PROGRAM
//        pair_timer --pipe-over-file PAIRS INPUT PROGRAM [ARGUMENT...]
// Times BASELINE and PROGRAM, each started directly (no shell) with INPUT as standard input and
// /dev/null as standard output, in PAIRS pairs that alternate which of the two runs first, after
// a warm-up.  Prints the ratios PROGRAM / BASELINE of the pairs' wall times: the median, then the
// 10th and 90th percentiles and the lowest and highest.  Fails if a run does not exit with 0.
// With --pipe-over-file the pairs are PROGRAM, with its arguments, reading INPUT from a pipe that
// holds all of it (at most 1 MiB) and the same reading the file itself, and the ratios are of the
// CPU times (user and system) of PROGRAM's own process: the pipe's over the file's.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int WARM_UP_PAIRS = 20;

// What is timed: the wall time of the run, or the CPU time of its process.
enum class clock_kind { wall,
                        cpu };

double now_seconds()
{
    timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

double seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

[[noreturn]] void run_failed(const char* program, const char* input, int error, int status)
{
    std::fprintf(stderr, "pair_timer: %s < %s failed: %s, status %d\n", program, input,
                 error ? std::strerror(error) : "ran", status);
    std::exit(1);
}

// A pipe made large enough for the whole of input (at most 1 MiB, an unprivileged process's
// limit) and filled with it, its writing end closed: the run reads a pipe that holds its input
// already, so that what is timed is the run's own work, not its waits for a writer.  Returns the
// pipe's reading end.
int pipe_holding(const char* input)
{
    int ends[2];
    if (pipe(ends) != 0) run_failed("pipe", input, errno, 0);
    if (fcntl(ends[1], F_SETPIPE_SZ, 1 << 20) < 0) run_failed("a pipe of 1 MiB", input, errno, 0);
    const int file = open(input, O_RDONLY);
    if (file < 0) run_failed("open", input, errno, 0);
    char bytes[65536];
    ssize_t got;
    while ((got = read(file, bytes, sizeof bytes)) > 0)
        if (write(ends[1], bytes, static_cast<std::size_t>(got)) != got) run_failed("a pipe of 1 MiB", input, errno, 0);
    close(file);
    close(ends[1]);
    return ends[0];
}

// One side of a pair: a program with its arguments, and whether it reads its input from a pipe.
struct timed_side {
    char* const* argv;
    bool from_pipe;
};

// The time of one run of side, from before its start to after its exit, or the CPU time its
// process used; standard input is the file input, or a pipe that holds all of it.
double timed_run(const timed_side& side, const char* input, clock_kind clock)
{
    const char* program = side.argv[0];
    const bool from_pipe = side.from_pipe;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int pipe_end = from_pipe ? pipe_holding(input) : -1;
    if (from_pipe) {
        posix_spawn_file_actions_adddup2(&actions, pipe_end, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input, O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const double start = now_seconds();
    pid_t child;
    int error = posix_spawn(&child, program, &actions, nullptr, side.argv, environ);
    int status = 0;
    rusage usage{};
    if (error == 0 && wait4(child, &status, 0, &usage) == -1) error = errno;
    const double elapsed = now_seconds() - start;
    posix_spawn_file_actions_destroy(&actions);
    if (from_pipe) close(pipe_end);
    if (error != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) run_failed(program, input, error, status);
    if (clock == clock_kind::wall) return elapsed;
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double over_baseline(const timed_side& baseline, const timed_side& measured, const char* input, clock_kind clock,
                     bool baseline_first)
{
    double baseline_time, measured_time;
    if (baseline_first) {
        baseline_time = timed_run(baseline, input, clock);
        measured_time = timed_run(measured, input, clock);
    } else {
        measured_time = timed_run(measured, input, clock);
        baseline_time = timed_run(baseline, input, clock);
    }
    return measured_time / baseline_time;
}

double percentile(const std::vector<double>& sorted, double fraction)
{
    return sorted[static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv)
{
    const bool pipe_over_file = argc >= 5 && std::strcmp(argv[1], "--pipe-over-file") == 0;
    const int first = pipe_over_file ? 2 : 1;
    const int pairs = argc == 5 || pipe_over_file ? std::atoi(argv[first]) : 0;
    if (pairs < 1) {
        std::fprintf(stderr,
                     "usage: pair_timer PAIRS INPUT BASELINE PROGRAM\n"
                     "       pair_timer --pipe-over-file PAIRS INPUT PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const char* input = argv[first + 1];
    // Each side's words, ended by a null pointer as posix_spawn wants them.
    char* baseline_words[] = {argv[3], nullptr};
    char* measured_words[] = {argv[4], nullptr};
    timed_side baseline{baseline_words, false}, measured{measured_words, false};
    clock_kind clock = clock_kind::wall;
    if (pipe_over_file) {
        baseline = {argv + 4, false};
        measured = {argv + 4, true};
        clock = clock_kind::cpu;
    }
    for (int pair = 0; pair < WARM_UP_PAIRS; ++pair) over_baseline(baseline, measured, input, clock, pair % 2 == 0);
    std::vector<double> ratios;
    for (int pair = 0; pair < pairs; ++pair) ratios.push_back(over_baseline(baseline, measured, input, clock, pair % 2 == 0));
    std::sort(ratios.begin(), ratios.end());
    std::printf("%.2f %.2f %.2f %.2f %.2f\n", percentile(ratios, 0.5), percentile(ratios, 0.1), percentile(ratios, 0.9),
                ratios.front(), ratios.back());
    return 0;
}
