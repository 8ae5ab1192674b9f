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

void run_odd_cell(std::istream& in, std::ostream& out, case_grid& grid)
{
    answer_letters letters;
    result_slots slots = {};

    for (std::size_t case_index = 0; case_index < CASES_PER_RUN; ++case_index) {
        std::int32_t case_size = read_case_size(in);
        if (!size_keeps_run_going(case_size)) return;
        if (!read_case_grid(in, case_size, grid)) return;

        letter_tally tally = tally_letters(grid, case_size);
        pick_answer_letters(tally, case_size, letters);
        locate_stray(grid, case_size, letters.stray, letters.correct, slots[case_index]);
    }
    print_report(slots, out);
}

void print_report(const result_slots& slots, std::ostream& out)
{
    for (const result_slot& slot : slots)
        out << slot.row << " " << slot.column << " " << slot.letter << '\n';
    out.flush();
}
