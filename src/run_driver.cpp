// SPDX-License-Identifier: MIT
#include "run_driver.h"

#include <cstdint>

#include "case_reader.h"
#include "odd_letter_analysis.h"

namespace {

bool size_keeps_run_going(std::int32_t case_size)
{
    return case_size >= MIN_CASE_SIZE && case_size <= MAX_CASE_SIZE;
}

}  // namespace

bool solve_cases(std::istream& in, case_grid& grid, result_slots& slots)
{
    answer_letters letters;
    slots = {};

    for (std::size_t case_index = 0; case_index < CASES_PER_RUN; ++case_index) {
        std::int32_t case_size = read_case_size(in);
        if (!size_keeps_run_going(case_size)) return false;
        if (!read_case_grid(in, case_size, grid)) return false;

        letter_tally tally = tally_letters(grid, case_size);
        pick_answer_letters(tally, case_size, letters);
        locate_stray(grid, case_size, letters.stray, letters.correct, slots[case_index]);
    }
    return true;
}

void run_odd_cell(std::istream& in, std::ostream& out, case_grid& grid)
{
    result_slots slots;
    if (solve_cases(in, grid, slots)) print_report(slots, out);
}

void print_report(const result_slots& slots, std::ostream& out)
{
    for (const result_slot& slot : slots)
        out << slot.row << " " << slot.column << " " << slot.letter << '\n';
    out.flush();
}
