// SPDX-License-Identifier: MIT
// Micro-benchmarks of the three steps of a case of the largest size: reading its lines,
// tallying its letters and searching for the stray cell.
#include <benchmark/benchmark.h>

#include <cstring>
#include <sstream>
#include <string>

#include "case_reader.h"
#include "odd_letter_analysis.h"

namespace {

// The largest case as the reader sees it after the size: the separator, then the lines.  The
// correct letter C is the first cell of every row but the last, the stray letter S is at
// (stray_row, stray_row), every other cell is M.
std::string largest_case_lines(int stray_row)
{
    std::string text = "\n";
    for (int row = 1; row <= MAX_CASE_SIZE; ++row) {
        std::string line(MAX_CASE_SIZE, 'M');
        if (row < MAX_CASE_SIZE) line[0] = 'C';
        if (row == stray_row) line[static_cast<std::size_t>(stray_row - 1)] = 'S';
        text += line + "\n";
    }
    return text;
}

case_grid grid;

void fill_grid(int stray_row)
{
    std::istringstream in(largest_case_lines(stray_row));
    read_case_grid(in, MAX_CASE_SIZE, grid);
}

void BM_ReadCaseGrid(benchmark::State& state)
{
    std::istringstream in(largest_case_lines(MAX_CASE_SIZE));
    for (auto _ : state) {
        in.rdbuf()->pubseekpos(0);
        benchmark::DoNotOptimize(read_case_grid(in, MAX_CASE_SIZE, grid));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.str().size()));
}
BENCHMARK(BM_ReadCaseGrid);

void BM_TallyLetters(benchmark::State& state)
{
    fill_grid(MAX_CASE_SIZE);
    for (auto _ : state) benchmark::DoNotOptimize(tally_letters(grid, MAX_CASE_SIZE));
    state.SetItemsProcessed(state.iterations() * MAX_CASE_SIZE * MAX_CASE_SIZE);
}
BENCHMARK(BM_TallyLetters);

// Arg: the stray cell's row.  The search runs from the last row back, so row 1 is its worst case.
void BM_LocateStray(benchmark::State& state)
{
    fill_grid(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        result_slot slot;
        locate_stray(grid, MAX_CASE_SIZE, 'S', 'C', slot);
        benchmark::DoNotOptimize(slot);
    }
}
BENCHMARK(BM_LocateStray)->Arg(1)->Arg(MAX_CASE_SIZE / 2)->Arg(MAX_CASE_SIZE);

}  // namespace
