// SPDX-License-Identifier: MIT
// odd-cell: reads two letter squares from standard input and prints, for each, the row and
// column of the stray cell and the correct letter.
#include <iostream>

#include "run_driver.h"

namespace {

// A short line brings grid bytes that no line has written into the square: they hold 0.
// Static storage starts zeroed at no cost, where clearing a local grid would take longer than
// solving a small case.
case_grid grid;

}  // namespace

int main()
{
    // The standard streams then buffer their own reads and writes, rather than going through C's
    // stdio a byte at a time: the run's instructions more than halve.
    std::ios::sync_with_stdio(false);
    return run_odd_cell(std::cin, std::cout, std::cerr, grid);
}
