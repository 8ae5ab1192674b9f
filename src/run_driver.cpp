// SPDX-License-Identifier: MIT
#include "run_driver.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "case_reader.h"
#include "exact_input.h"
#include "odd_letter_analysis.h"

namespace {

bool size_keeps_run_going(std::int32_t case_size)
{
    return case_size >= MIN_CASE_SIZE && case_size <= MAX_CASE_SIZE;
}

// "odd-cell: cannot write the answer: No space left on device", or without the system's text
// when the stream that failed gave no error number.
void report_lost_answer(std::ostream& err, int error)
{
    err << "odd-cell: cannot write the answer";
    if (error != 0) err << ": " << std::strerror(error);
    err << '\n';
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

int run_odd_cell(std::istream& in, std::ostream& out, std::ostream& err, case_grid& grid)
{
    result_slots slots;
    // Before the first read, so that what the run takes from a pipe is what it uses.
    read_input_exactly(in);
    const bool report_due = solve_cases(in, grid, slots);
    // Before the answer is written, so that a run ended by SIGPIPE while writing it still leaves
    // the next reader just past the bytes used.  An answer is printed only with what the run
    // leaves in place: a give-back that fails is a read error, which prints nothing.
    const bool rest_left_in_place = give_back_unread_input(in);
    if (!report_due || !rest_left_in_place) return 0;
    // The error number the failed write leaves, not one an earlier call left behind.
    errno = 0;
    if (print_report(slots, out)) return 0;
    report_lost_answer(err, errno);
    return ANSWER_LOST_STATUS;
}

bool print_report(const result_slots& slots, std::ostream& out)
{
    for (const result_slot& slot : slots)
        out << slot.row << " " << slot.column << " " << slot.letter << '\n';
    out.flush();
    return !out.fail();
}
