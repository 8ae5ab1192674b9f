#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures odd-cell against cat on two cases of size 3, 26 and 262: whole-process wall time
# (median ratio, hyperfine, five runs), instructions (valgrind callgrind) and peak resident memory
# (GNU time); then runs the micro-benchmarks of the read, the tally and the search.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for package in cmake ninja-build g++ libbenchmark-dev hyperfine valgrind time; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake --workflow --preset bench >/dev/null
program=$PWD/build/bench/odd-cell
work=$PWD/build/bench/measure
mkdir -p "$work"

# Two well-formed cases of size n.  Every cell is M but n-1 cells of C, one per row, and the
# stray S: in the first case at row 1, column 1, where the search for it ends last, in the second at
# row n, column n.
make_input() {
  awk -v n="$1" 'BEGIN {
    for (c = 0; c < 2; c++) {
      print n
      for (r = 1; r <= n; r++) {
        line = ""
        for (col = 1; col <= n; col++) {
          cell = "M"
          if (r < n && col == (r * 7) % n + 1) cell = "C"
          if (c == 0 && r == 1 && col == 1) cell = "S"
          if (c == 1 && r == n && col == n) cell = "S"
          line = line cell
        }
        print line
      }
    }
  }'
}

median_rss() {  # median peak resident set, in KB, over 9 runs of "$@" < $input
  for _ in 1 2 3 4 5 6 7 8 9; do
    /usr/bin/time -f %M "$@" < "$input" 2>&1 >/dev/null | tail -n 1
  done | sort -n | sed -n 5p
}

# The wall-time ratios to cat on $input of odd-cell and of the do-nothing program: each of five
# hyperfine runs gives one of each (median over median), and the median of the five is printed.
wall_ratios() {
  for _ in 1 2 3 4 5; do
    hyperfine --style none --warmup 50 --runs 600 --export-csv "$work/wall.csv" \
      "$program < $input" "cat < $input" "$noop < $input" >/dev/null 2>&1
    awk -F, 'NR > 1 { median[NR] = $4 } END { print median[2] / median[3], median[4] / median[3] }' "$work/wall.csv"
  done > "$work/ratios"
  printf '%.2f %.2f' "$(cut -d' ' -f1 "$work/ratios" | sort -g | sed -n 3p)" \
    "$(cut -d' ' -f2 "$work/ratios" | sort -g | sed -n 3p)"
}

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" < "$input" 2>&1 >/dev/null |
    awk '/Collected :/ { print $NF }'
}

# The floor: a static program that does nothing at all.
noop=$work/noop
echo 'int main() { return 0; }' | g++ -O2 -static -x c++ - -o "$noop"

printf '%-7s %8s %-20s %10s %10s %14s %10s %13s %9s\n' input bytes answers wall-ratio noop-ratio \
  odd-cell-instr cat-instr odd-cell-RSS cat-RSS
for n in 3 26 262; do
  input=$work/pair-$n.txt
  make_input "$n" > "$input"
  answers=$("$program" < "$input" | tr '\n' '/')
  ratios=$(wall_ratios)
  printf '%-7s %8d %-20s %10s %10s %14s %10s %10s KB %6s KB\n' "2x$n" "$(wc -c < "$input")" "$answers" $ratios \
    "$(instructions "$program")" "$(instructions cat)" "$(median_rss "$program")" "$(median_rss cat)"
done
echo "wall-ratio: median wall time of odd-cell over that of cat on the same file, both run by hyperfine"
echo "in one run; the median of five such runs.  noop-ratio: the same for a static program that does"
echo "nothing, the floor."
echo

build/bench/bench/odd_cell_micro_bench --benchmark_min_time=0.2
