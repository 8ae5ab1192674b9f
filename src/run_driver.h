// SPDX-License-Identifier: MIT
// The whole run: up to two cases in, two report lines out.
#ifndef ODD_CELL_RUN_DRIVER_H
#define ODD_CELL_RUN_DRIVER_H

#include <array>
#include <istream>
#include <ostream>

#include "run_state.h"

using result_slots = std::array<result_slot, CASES_PER_RUN>;

// Reads and solves two cases from in, then writes their report to out.  A size outside
// MIN_CASE_SIZE..MAX_CASE_SIZE, a missing size, or input that ends inside a case ends the run
// with nothing written.  Nothing after the second case's last line is read.
// grid is the run's grid and must hold only zeros when the run starts.
void run_odd_cell(std::istream& in, std::ostream& out, case_grid& grid);

// Writes one line per slot, "ROW COLUMN LETTER" and a line feed, then flushes out.
void print_report(const result_slots& slots, std::ostream& out);

#endif
