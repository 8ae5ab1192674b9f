// SPDX-License-Identifier: MIT
// odd-cell: reads two letter squares from standard input and prints, for each, the row and
// column of the stray cell and the correct letter.
#include <cstdio>
#include <iostream>

#include "input_offset.h"
#include "run_driver.h"

namespace {

// A short line brings grid bytes that no line has written into the square: they hold 0.
// Static storage starts zeroed at no cost, where clearing a local grid would take longer than
// solving a small case.
case_grid grid;

// libc++'s std::cin reads through C's stdin, where a read error looks like the end of input
// to the stream and is told apart only by stdin's error flag.  libstdc++'s reads standard input
// itself, leaves stdin's flag clear, and throws on a read error, which the run catches.
bool standard_input_failed()
{
    return std::ferror(stdin) != 0;
}

}  // namespace

int main()
{
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    result_slots slots;
    // An answer is never printed from input that could not be read.
    if (solve_cases(std::cin, grid, slots) && !standard_input_failed()) print_report(slots, std::cout);
    give_back_unread_input(std::cin);
    return 0;
}
