// SPDX-License-Identifier: MIT
// The whole run: up to two cases in, two report lines out.
#ifndef ODD_CELL_RUN_DRIVER_H
#define ODD_CELL_RUN_DRIVER_H

#include <array>
#include <istream>
#include <ostream>

#include "run_state.h"

using result_slots = std::array<result_slot, CASES_PER_RUN>;

// Reads and solves two cases from in into slots.  Returns false, with no report due, when a size
// outside MIN_CASE_SIZE..MAX_CASE_SIZE, a missing size, input that ends inside a case or a read
// error ends the run first.  Nothing after the second case's last line is read.
// grid is the run's grid and must hold only zeros when the run starts.
bool solve_cases(std::istream& in, case_grid& grid, result_slots& slots);

// Solves two cases from in and writes their report to out; writes nothing when the run ends
// before the report is due.
void run_odd_cell(std::istream& in, std::ostream& out, case_grid& grid);

// Writes one line per slot, "ROW COLUMN LETTER" and a line feed, then flushes out.
void print_report(const result_slots& slots, std::ostream& out);

#endif
