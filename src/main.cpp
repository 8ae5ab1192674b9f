// SPDX-License-Identifier: MIT
// odd-cell: reads two letter squares from standard input and prints, for each, the row and
// column of the stray cell and the correct letter.
#include <iostream>

#include "input_offset.h"
#include "run_driver.h"

namespace {

// A short line brings grid bytes that no line has written into the square: they hold 0.
// Static storage starts zeroed at no cost, where clearing a local grid would take longer than
// solving a small case.
case_grid grid;

}  // namespace

int main()
{
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    run_odd_cell(std::cin, std::cout, grid);
    give_back_unread_input(std::cin);
    return 0;
}
