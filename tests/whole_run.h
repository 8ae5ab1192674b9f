// SPDX-License-Identifier: MIT
// Runs the whole filter in-process, for the tests and the fuzz target.
#ifndef ODD_CELL_WHOLE_RUN_H
#define ODD_CELL_WHOLE_RUN_H

#include <istream>
#include <sstream>
#include <string>

#include "run_driver.h"

// What one run of the filter writes reading from in, starting from a zeroed grid.
inline std::string run_reading(std::istream& in)
{
    std::ostringstream out;
    static case_grid grid;
    grid = {};
    run_odd_cell(in, out, grid);
    return out.str();
}

// What one run of the filter writes for input, starting from a zeroed grid.
inline std::string run_on(const std::string& input)
{
    std::istringstream in(input);
    return run_reading(in);
}

#endif
