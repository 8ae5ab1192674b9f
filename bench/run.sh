#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the static release odd-cell and the packaged one (dynamic, built with Debian's
# hardening flags) against cat on two cases of size 3, 26 and 262: instructions (valgrind
# callgrind), whole-process wall time as ratios to cat's measured pair by pair (median and
# spread), and peak resident memory (GNU time); the pairs per second a shell loop solves from a
# file of 1,000 pairs; the CPU time and instructions of a run from a pipe beside the same run from
# the file, and of one whose look at the pipe is refused; then runs the micro-benchmarks of the
# read, the tally and the search.  It fails when the release program's peak memory exceeds cat's,
# or its CPU time from a pipe 1.5 times that from the file on 2x262.  It installs nothing: it
# names what is missing and stops.  Any step that fails stops it with what failed.
# bench/README.md says how to read what it prints.
set -euo pipefail
trap 'echo "bench/run.sh: failed (status $?) at line $LINENO: $BASH_COMMAND" >&2' ERR
cd "$(dirname "$0")/.."
# The script reads and prints numbers in the C locale, whatever the user's: a decimal comma would
# break them.  The programs it measures run in one fixed locale, C.UTF-8 unless
# ODD_CELL_BENCH_LOCALE names another: cat loads a UTF-8 locale at start and runs about twice
# the instructions it runs in C, the locale of a process where none is set.
measured_locale=${ODD_CELL_BENCH_LOCALE:-C.UTF-8}
export LC_ALL=C

missing=()
for package in cmake ninja-build g++ dpkg-dev file libbenchmark-dev hyperfine valgrind time; do
  dpkg -s "$package" > /dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bench/run.sh needs: ${missing[*]}" >&2
  echo "install them with (as root): apt-get update && apt-get install ${missing[*]}" >&2
  exit 1
fi

work=$PWD/build/bench/measure
mkdir -p "$work"
for preset in bench package; do
  cmake --workflow --preset "$preset" > "$work/build-$preset.log" 2>&1 ||
    { cat "$work/build-$preset.log"; echo "bench/run.sh: the $preset build failed" >&2; exit 1; }
done
release=$PWD/build/bench/odd-cell
packaged=$PWD/build/package/packaging/debian/odd-cell
pair_timer=$PWD/build/bench/bench/odd_cell_pair_timer
refuse_calls=$PWD/build/bench/bench/odd_cell_bench_refuse_calls
# The targets missed, each in a line, reported at the end.
missed=()
cat=$(command -v cat)

# Two well-formed cases of size n, as bench/two_cases.awk says.
make_input() {
  awk -v n="$1" -f bench/two_cases.awk
}

median_rss() {  # median peak resident set, in KB, over 9 runs of "$@" < $input
  for _ in 1 2 3 4 5 6 7 8 9; do
    LC_ALL=$measured_locale /usr/bin/time -f %M "$@" < "$input" 2>&1 > /dev/null | tail -n 1
  done | sort -n | sed -n 5p
}

# The wall-time ratios to cat's on $input of the release program, the packaged one and the
# do-nothing program, each measured in 300 pairs against cat, the two alternating, started with
# no shell between: the median ratio, then the 10th and 90th percentiles.
wall_ratios() {
  local program figures
  for program in "$release" "$packaged" "$noop"; do
    figures=$(LC_ALL=$measured_locale "$pair_timer" 300 "$input" "$cat" "$program")
    read -r median low high _ <<< "$figures"
    printf '%s[%s-%s] ' "$median" "$low" "$high"
  done
}

instructions() {
  LC_ALL=$measured_locale valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" < "$input" 2>&1 > /dev/null |
    awk '/Collected :/ { print $NF }'
}

# The floor: a program linked as the release one is, a static PIE, that does nothing at all.
noop=$work/noop
echo 'int main() { return 0; }' | g++ -O2 -fPIE -static-pie -x c++ - -o "$noop"

printf '%-6s %7s %-20s | %-16s %-16s %-16s | %9s %9s %9s | %7s %8s %7s\n' input bytes answers \
  release packaged noop release packaged cat release packaged cat
printf '%-6s %7s %-20s | %-50s | %-29s | %-s\n' "" "" "" "wall time / cat's: median[p10-p90]" instructions "peak RSS (KB)"
for n in 3 26 262; do
  input=$work/pair-$n.txt
  make_input "$n" > "$input"
  answers=$("$release" < "$input" | tr '\n' '/')
  [ "$("$packaged" < "$input")" = "$("$release" < "$input")" ] || { echo "the two programs disagree on $input" >&2; exit 1; }
  read -r release_ratio packaged_ratio noop_ratio <<< "$(wall_ratios)"
  release_rss=$(median_rss "$release") packaged_rss=$(median_rss "$packaged") cat_rss=$(median_rss cat)
  printf '%-6s %7d %-20s | %-16s %-16s %-16s | %9s %9s %9s | %7s %8s %7s\n' "2x$n" "$(wc -c < "$input")" "$answers" \
    "$release_ratio" "$packaged_ratio" "$noop_ratio" \
    "$(instructions "$release")" "$(instructions "$packaged")" "$(instructions cat)" \
    "$release_rss" "$packaged_rss" "$cat_rss"
  [ "$release_rss" -le "$cat_rss" ] || missed+=("2x$n: peak RSS $release_rss KB, more than cat's $cat_rss KB")
done
echo "wall time / cat's: 300 pairs of runs, the program's and cat's alternating, each started with no"
echo "shell and reading the file: the median of the pairs' ratios [10th-90th percentile].  noop: a"
echo "static PIE that does nothing, the floor."
echo "Measured programs run with LC_ALL=$measured_locale."
echo

# A file of 1,000 pairs, the three inputs above in turn, solved by the loop the man page shows.
puzzles=$work/puzzles.txt
for pair in $(seq 0 999); do
  case $((pair % 3)) in 0) n=3 ;; 1) n=26 ;; *) n=262 ;; esac
  cat "$work/pair-$n.txt"
done > "$puzzles"
cat > "$work/loop.sh" << 'EOF'
# Usage: sh loop.sh PROGRAM < FILE
while out=$("$1") && [ -n "$out" ]; do printf '%s\n' "$out"; done
EOF
for program in "$release" "$packaged"; do
  solved=$(sh "$work/loop.sh" "$program" < "$puzzles" | wc -l)
  [ "$solved" -eq 2000 ] || { echo "the loop with $program printed $solved lines, not 2,000" >&2; exit 1; }
done
# hyperfine runs each command through a shell: every path in it is quoted for that shell.
LC_ALL=$measured_locale hyperfine --style none --runs 5 --export-csv "$work/loop.csv" \
  "sh $(printf '%q' "$work/loop.sh") $(printf '%q' "$release") < $(printf '%q' "$puzzles")" \
  "sh $(printf '%q' "$work/loop.sh") $(printf '%q' "$packaged") < $(printf '%q' "$puzzles")" > "$work/loop.log" 2>&1 ||
  { cat "$work/loop.log"; echo "bench/run.sh: timing the loop failed" >&2; exit 1; }
echo "pairs per second through the shell loop over a file of 1,000 pairs (median of 5 runs):"
awk -F, 'NR > 1 { printf "  %-8s %6.0f\n", NR == 2 ? "release" : "packaged", 1000 / $4 }' "$work/loop.csv"
echo

# The release program reading each input from a pipe, beside the same run reading the file.
echo "from a pipe / from the file, release program: CPU time (user and system) of 300 pairs of runs,"
echo "median[10th-90th percentile], the pipe holding all of the input, the look at it allowed and"
echo "refused (tee, in both runs of a pair); instructions of each, the look allowed"
printf '%-6s | %-16s | %-18s | %9s %9s\n' input "CPU time ratio" "look refused" file pipe
for n in 3 262; do
  input=$work/pair-$n.txt
  figures=$(LC_ALL=$measured_locale "$pair_timer" --pipe-over-file 300 "$input" "$release")
  read -r median low high _ <<< "$figures"
  [ "$n" -ne 262 ] || awk -v ratio="$median" 'BEGIN { exit !(ratio <= 1.5) }' ||
    missed+=("2x$n: CPU time from a pipe $median times that from the file, above 1.5")
  figures=$(LC_ALL=$measured_locale "$pair_timer" --pipe-over-file 300 "$input" "$refuse_calls" tee EPERM "$release")
  read -r refused_median refused_low refused_high _ <<< "$figures"
  # shellcheck disable=SC2002 # the pipe is the point
  from_pipe=$(cat "$input" | LC_ALL=$measured_locale valgrind --tool=callgrind --callgrind-out-file=/dev/null "$release" 2>&1 > /dev/null |
    awk '/Collected :/ { print $NF }')
  printf '%-6s | %-16s | %-18s | %9s %9s\n' "2x$n" "${median}[$low-$high]" \
    "${refused_median}[$refused_low-$refused_high]" "$(instructions "$release")" "$from_pipe"
done
echo

build/bench/bench/odd_cell_micro_bench --benchmark_min_time=0.2
if [ ${#missed[@]} -gt 0 ]; then
  printf 'bench/run.sh: target missed: %s\n' "${missed[@]}" >&2
  exit 1
fi
