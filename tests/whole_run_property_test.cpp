// SPDX-License-Identifier: MIT
// Random well-formed squares with a planted stray cell, solved through the whole run.
#include "whole_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

struct planted_case {
    std::string text;    // the size line and the square's lines
    std::string answer;  // the report line the case must produce
};

// A square of size n where `correct` fills n-1 cells, `stray` one, and the other letters fill
// whole multiples of n cells, so no other letter is counted once or n-1 times.
planted_case plant_case(int n, std::mt19937& random)
{
    std::vector<char> letters(26);
    for (int i = 0; i < 26; ++i) letters[static_cast<std::size_t>(i)] = static_cast<char>('A' + i);
    std::shuffle(letters.begin(), letters.end(), random);
    const char correct = letters[0];
    const char stray = letters[1];

    std::vector<char> cells(static_cast<std::size_t>(n - 1), correct);
    cells.push_back(stray);
    std::uniform_int_distribution<std::size_t> filler_letter(2, 25);
    for (int group = 0; group < n - 1; ++group)
        cells.insert(cells.end(), static_cast<std::size_t>(n), letters[filler_letter(random)]);
    std::shuffle(cells.begin(), cells.end(), random);

    const auto stray_index = static_cast<int>(std::find(cells.begin(), cells.end(), stray) - cells.begin());
    planted_case planted;
    planted.text = std::to_string(n) + "\n";
    for (int row = 0; row < n; ++row) {
        planted.text.append(cells.begin() + row * n, cells.begin() + (row + 1) * n);
        planted.text += '\n';
    }
    planted.answer = std::to_string(stray_index / n + 1) + " " + std::to_string(stray_index % n + 1) + " " + correct + "\n";
    return planted;
}

TEST(WholeRunProperty, FindsEveryPlantedStrayCell)
{
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> small_size(MIN_CASE_SIZE, 30);
    std::uniform_int_distribution<int> any_size(MIN_CASE_SIZE, MAX_CASE_SIZE);
    const int runs = 1500;
    for (int run = 0; run < runs; ++run) {
        // Most cases are small, so a few thousand of them stay quick; every tenth spans the range.
        auto size = [&] { return run % 10 == 0 ? any_size(random) : small_size(random); };
        const planted_case first = plant_case(size(), random);
        const planted_case second = plant_case(run == 0 ? MAX_CASE_SIZE : size(), random);

        ASSERT_EQ(first.answer + second.answer, run_on(first.text + second.text)) << first.text << second.text;
    }
}

}  // namespace
