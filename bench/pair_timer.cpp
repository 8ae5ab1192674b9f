// SPDX-License-Identifier: MIT
// Usage: pair_timer PAIRS INPUT BASELINE PROGRAM
// Times BASELINE and PROGRAM, each started directly (no shell) with INPUT as standard input and
// /dev/null as standard output, in PAIRS pairs that alternate which of the two runs first, after
// a warm-up.  Prints the ratios PROGRAM / BASELINE of the pairs' wall times: the median, then the
// 10th and 90th percentiles and the lowest and highest.  Fails if a run does not exit with 0.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int WARM_UP_PAIRS = 20;

double now_seconds()
{
    timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

// The wall time of one run of program, from before its start to after its exit.
double timed_run(const char* program, const char* input)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), nullptr};
    const double start = now_seconds();
    pid_t child;
    int error = posix_spawn(&child, program, &actions, nullptr, argv, environ);
    int status = 0;
    if (error == 0 && waitpid(child, &status, 0) == -1) error = errno;
    const double elapsed = now_seconds() - start;
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "pair_timer: %s < %s failed: %s, status %d\n", program, input,
                     error ? std::strerror(error) : "ran", status);
        std::exit(1);
    }
    return elapsed;
}

double program_over_baseline(const char* baseline, const char* program, const char* input, bool baseline_first)
{
    double baseline_time, program_time;
    if (baseline_first) {
        baseline_time = timed_run(baseline, input);
        program_time = timed_run(program, input);
    } else {
        program_time = timed_run(program, input);
        baseline_time = timed_run(baseline, input);
    }
    return program_time / baseline_time;
}

double percentile(const std::vector<double>& sorted, double fraction)
{
    return sorted[static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv)
{
    const int pairs = argc == 5 ? std::atoi(argv[1]) : 0;
    if (pairs < 1) {
        std::fprintf(stderr, "usage: pair_timer PAIRS INPUT BASELINE PROGRAM\n");
        return 2;
    }
    const char* input = argv[2];
    const char* baseline = argv[3];
    const char* program = argv[4];
    for (int pair = 0; pair < WARM_UP_PAIRS; ++pair) program_over_baseline(baseline, program, input, pair % 2 == 0);
    std::vector<double> ratios;
    for (int pair = 0; pair < pairs; ++pair) ratios.push_back(program_over_baseline(baseline, program, input, pair % 2 == 0));
    std::sort(ratios.begin(), ratios.end());
    std::printf("%.2f %.2f %.2f %.2f %.2f\n", percentile(ratios, 0.5), percentile(ratios, 0.1), percentile(ratios, 0.9),
                ratios.front(), ratios.back());
    return 0;
}
