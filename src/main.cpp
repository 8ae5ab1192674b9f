// odd-cell: reads two letter squares from standard input and prints, for each, the row and
// column of the stray cell and the correct letter.
#include <iostream>

#include "run_driver.h"

int main()
{
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    run_odd_cell(std::cin, std::cout);
    return 0;
}
