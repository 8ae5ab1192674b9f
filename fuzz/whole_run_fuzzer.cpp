// SPDX-License-Identifier: MIT
// Runs the whole filter on arbitrary bytes and aborts on anything that must never happen:
// a report of the wrong shape, an answer or a count of bytes used that differs from a plain
// model of the rules, white space before a size that changes the answer, an answer built from
// a byte whose read failed, or a read past an end of input that a terminal gives only once.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "case_reader.h"
#include "failing_input.h"
#include "run_driver.h"
#include "terminal_input.h"
#include "whole_run.h"

namespace {

void check(bool holds, const char* what)
{
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// Reads a report number at `at`: "0" or 1 to 3 digits without a leading zero.
std::int32_t read_report_number(const std::string& report, std::size_t& at)
{
    std::size_t start = at;
    std::int32_t value = 0;
    while (at < report.size() && at - start < 3 && report[at] >= '0' && report[at] <= '9')
        value = value * 10 + (report[at++] - '0');
    check(at > start, "a report line lacks a number");
    check(report[start] != '0' || at - start == 1, "a report number has a leading zero");
    return value;
}

void expect_byte(const std::string& report, std::size_t& at, char byte, const char* what)
{
    check(at < report.size() && report[at] == byte, what);
    ++at;
}

// The report is empty or two lines "ROW COLUMN LETTER"; row 0 goes with column 0 and '?' only.
void check_report_shape(const std::string& report)
{
    if (report.empty()) return;
    std::size_t at = 0;
    for (std::size_t line = 0; line < CASES_PER_RUN; ++line) {
        std::int32_t row = read_report_number(report, at);
        expect_byte(report, at, ' ', "no space after the row");
        std::int32_t column = read_report_number(report, at);
        expect_byte(report, at, ' ', "no space after the column");
        check(at < report.size(), "a report line lacks its letter");
        char letter = report[at++];
        expect_byte(report, at, '\n', "a report line does not end after its letter");
        check(row <= MAX_CASE_SIZE && column <= MAX_CASE_SIZE, "a cell beyond the largest square");
        check((row == 0) == (column == 0), "row 0 without column 0, or column 0 without row 0");
        check((letter >= 'A' && letter <= 'Z') || letter == '?', "a letter that is not a capital or ?");
        check(row != 0 || letter == '?', "no cell, yet a letter");
    }
    check(at == report.size(), "bytes after the second report line");
}

struct model_end {
    std::string report;
    std::size_t used;  // bytes of the input the run uses
};

bool is_model_white_space(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

// A size as the formatted read takes it: white space, an optional sign (used up even when no
// digit follows it) and decimal digits, saturated at the 32-bit limits; 0 without digits.
std::int64_t model_size(const std::string& input, std::size_t& at)
{
    while (at < input.size() && is_model_white_space(input[at])) ++at;
    bool negative = false;
    if (at < input.size() && (input[at] == '+' || input[at] == '-')) negative = input[at++] == '-';
    std::int64_t magnitude = 0;
    bool digits = false;
    while (at < input.size() && input[at] >= '0' && input[at] <= '9') {
        magnitude = std::min<std::int64_t>(magnitude * 10 + (input[at++] - '0'), std::int64_t{1} << 32);
        digits = true;
    }
    if (!digits) return 0;
    return std::max<std::int64_t>(INT32_MIN, std::min<std::int64_t>(INT32_MAX, negative ? -magnitude : magnitude));
}

// The rules as plainly as they can be written, with no regard to speed: the report, and how
// many bytes of the input the run uses.
model_end model_run(const std::string& input)
{
    static unsigned char grid[GRID_ROWS][ROW_CAPACITY];
    std::memset(grid, 0, sizeof grid);
    char correct = '?';
    char stray = 0;
    int slot_row[CASES_PER_RUN] = {0, 0};
    int slot_column[CASES_PER_RUN] = {0, 0};
    char slot_letter[CASES_PER_RUN] = {'?', '?'};

    std::size_t at = 0;
    for (std::size_t case_index = 0; case_index < CASES_PER_RUN; ++case_index) {
        std::int64_t n = model_size(input, at);
        if (n < 3 || n > 262) return {"", at};
        if (at == input.size()) return {"", at};
        ++at;  // the separator
        for (int r = 0; r < n; ++r) {
            std::size_t length = 0;
            for (;;) {
                if (at == input.size()) {
                    if (length == 0 || r != n - 1) return {"", at};
                    if (length < ROW_CAPACITY) grid[r][length] = '\n';
                    break;
                }
                const auto byte = static_cast<unsigned char>(input[at++]);
                if (length < ROW_CAPACITY) grid[r][length] = byte;
                ++length;
                if (byte == '\n') break;
            }
        }
        int count[256] = {};
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) ++count[grid[r][c]];
        for (int letter = 'A'; letter <= 'Z'; ++letter)
            if (count[letter] == n - 1) {
                correct = static_cast<char>(letter);
                break;
            }
        for (int letter = 'A'; letter <= 'Z'; ++letter)
            if (count[letter] == 1) {
                stray = static_cast<char>(letter);
                break;
            }
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                if (stray != 0 && grid[r][c] == stray) {
                    slot_row[case_index] = r + 1;
                    slot_column[case_index] = c + 1;
                    slot_letter[case_index] = correct;
                }
#ifdef ODD_CELL_FUZZ_PLANTED_FAULT
        // The fuzz suite's canary: a model that puts a stray cell at 3,3 in column 2, which the
        // comparison with the program must report.
        if (slot_row[case_index] == 3 && slot_column[case_index] == 3) slot_column[case_index] = 2;
#endif
    }
    std::string report;
    for (std::size_t i = 0; i < CASES_PER_RUN; ++i)
        report += std::to_string(slot_row[i]) + " " + std::to_string(slot_column[i]) + " " + slot_letter[i] + "\n";
    return {report, at};
}

// Where the first case ends, which is where white space before the second size would go;
// npos when there is no complete first case.
std::size_t end_of_first_case(const std::string& input)
{
    static case_grid grid;
    std::istringstream in(input);
    std::int32_t case_size = read_case_size(in);
    if (case_size < MIN_CASE_SIZE || case_size > MAX_CASE_SIZE) return std::string::npos;
    if (!read_case_grid(in, case_size, grid)) return std::string::npos;
    return static_cast<std::size_t>(in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in));
}

// A read that fails before the run has used all it needs leaves nothing to print; one past it
// changes nothing.  The run may or may not ask for the byte right after the last one it used.
void check_read_error(const std::string& input, const std::string& report, std::size_t used, std::size_t failing_byte)
{
    const std::string errored = run_with_read_error(input, failing_byte);
    if (failing_byte < used)
        check(errored.empty(), "a report from a run whose read failed");
    else if (failing_byte > used)
        check(errored == report, "a read that failed past the run's input changed the report");
    else
        check(errored.empty() || errored == report, "a read error changed the report");
    if (used > 0) check(run_with_read_error(input, used - 1).empty(), "a report though the last read failed");
}

// The input ends at byte end as a terminal ends it, once, with the rest typed after it: the run
// must answer as if the input stopped there and read nothing after it.
void check_terminal_end(const std::string& input, std::size_t end)
{
    terminal_buffer buffer(input.substr(0, end), input.substr(end));
    std::istream in(&buffer);
    check(run_reading(in) == run_on(input.substr(0, end)), "an end of input given once changed the report");
    check(!buffer.read_past_end(), "a read after an end of input given once");
}

const char BLANKS[] = "\n \t\n  \r\n\v\f ";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::istringstream in(input);
    const std::string report = run_reading(in);
    const auto used = static_cast<std::size_t>(in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in));

    check_report_shape(report);
    const model_end model = model_run(input);
    check(report == model.report, "the report differs from the model's");
    check(used == model.used, "the run used another number of bytes than the model");

    // The first byte picks where a read fails, the second where a terminal ends the input.
    check_read_error(input, report, used, size == 0 ? 0 : data[0] * (size + 1) / 256);
    check_terminal_end(input, size < 2 ? 0 : data[1] * (size + 1) / 256);

    std::string padded = BLANKS + input;
    std::size_t first_case_end = end_of_first_case(input);
    if (first_case_end != std::string::npos) padded.insert(sizeof BLANKS - 1 + first_case_end, BLANKS);
    check(report == run_on(padded), "blank lines and spaces before a size changed the report");

    // A line feed completes a last line cut short by end of input just as the end did, so
    // whatever follows it is past the second case and must go unread.
    if (!report.empty()) {
        check(report == run_on(input + "\n" + input), "bytes after the second case changed the report");
        if (input.back() == '\n') check(report == run_on(input + input), "bytes after the second case changed the report");
    }
    return 0;
}
