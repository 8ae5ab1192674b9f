// SPDX-License-Identifier: MIT
// The whole run: up to two cases in, two report lines out, and the exit status.
#ifndef ODD_CELL_RUN_DRIVER_H
#define ODD_CELL_RUN_DRIVER_H

#include <array>
#include <istream>
#include <ostream>

#include "run_state.h"

using result_slots = std::array<result_slot, CASES_PER_RUN>;

// The exit status of a run whose report could not be written: the answer is lost.  Every other
// run ends with 0, whatever its input.
constexpr int ANSWER_LOST_STATUS = 1;

// Reads and solves two cases from in into slots.  Returns false, with no report due, when a size
// outside MIN_CASE_SIZE..MAX_CASE_SIZE, a missing size, input that ends inside a case or a read
// error ends the run first.  Nothing after the second case's last line is read.
// grid is the run's grid and must hold only zeros when the run starts.
bool solve_cases(std::istream& in, case_grid& grid, result_slots& slots);

// The whole filter.  Solves two cases from in; when in is std::cin, leaves what the run did not
// use to the next reader of standard input, as exact_input.h says, before anything is written;
// then, where that worked, writes the report to out.  Returns 0, or ANSWER_LOST_STATUS with one
// line on err naming the system's error when the report could not be written.  A run with no
// report due, or whose give-back failed, writes nothing and returns 0.
int run_odd_cell(std::istream& in, std::ostream& out, std::ostream& err, case_grid& grid);

// Writes one line per slot, "ROW COLUMN LETTER" and a line feed, then flushes out.  Returns
// whether out took every byte.
bool print_report(const result_slots& slots, std::ostream& out);

#endif
