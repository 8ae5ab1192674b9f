# SPDX-License-Identifier: MIT
# Usage: awk -v n=SIZE -f bench/two_cases.awk
# Prints two well-formed cases of size n, the inputs the instruction counts are taken on.  Every
# cell is M but n-1 cells of C, one per row, and the stray S: in the first case at row 1,
# column 1, where the search for it ends last, in the second at row n, column n.
BEGIN {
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
}
