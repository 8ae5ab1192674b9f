// SPDX-License-Identifier: MIT
// Runs the whole filter in-process, for the tests and the fuzz target.
#ifndef ODD_CELL_WHOLE_RUN_H
#define ODD_CELL_WHOLE_RUN_H

#include <istream>
#include <ostream>
#include <sstream>
#include <string>

#include "run_driver.h"

// How one run ended: what it wrote to its error stream, and its exit status.
struct run_end {
    std::string errors;
    int status;
};

// Runs the filter from in to out, starting from a zeroed grid.
inline run_end run_between(std::istream& in, std::ostream& out)
{
    std::ostringstream err;
    static case_grid grid;
    grid = {};
    const int status = run_odd_cell(in, out, err, grid);
    return {err.str(), status};
}

// What one run of the filter writes reading from in, starting from a zeroed grid.  A run that
// also writes to its error stream or ends with a status other than 0, which a run whose output
// takes every byte must never do, has both added after what it wrote.
inline std::string run_reading(std::istream& in)
{
    std::ostringstream out;
    const run_end end = run_between(in, out);
    if (end.status == 0 && end.errors.empty()) return out.str();
    return out.str() + "[status " + std::to_string(end.status) + ", error stream: " + end.errors + "]";
}

// What one run of the filter writes for input, starting from a zeroed grid.
inline std::string run_on(const std::string& input)
{
    std::istringstream in(input);
    return run_reading(in);
}

#endif
