# SPDX-License-Identifier: MIT
# Usage: awk -v out=FOLDER -f .ci/readme-blocks.awk README.md
# Takes the command and text blocks out of a Markdown file: every block indented by four spaces
# or more after a blank line (seven in a numbered list).  Each block must have a marker, an HTML
# comment alone on a line, the last text before it:
#   <!-- readme: run NAME -->          a command block that the readme suite runs, as NAME
#   <!-- readme: file PATH -->         the block is the file PATH of the sources, byte for byte
#   <!-- readme: output NAME -->       the block is what the suite's check NAME prints
#   <!-- readme: not run: REASON -->   a block that the suite does not run, and why
# Writes each block, without its indentation, to FOLDER/N (N counting the blocks from 1) and a
# line for it to FOLDER/index: N, its line in the file, the marker's kind and its argument,
# separated by tabs.  A block with no marker, a marker with no block under it, an unknown
# marker or a name used twice are reported on standard error, and the exit status is 1.

function fail(message) {
  printf "%s:%d: %s\n", FILENAME, FNR, message > "/dev/stderr"
  failed = 1
}

function indent_of(line) {
  match(line, /^ */)
  return RLENGTH
}

function end_block(  i) {
  # Blank lines at the end belong to the text that follows, not to the block.
  while (lines > 0 && block[lines] ~ /^ *$/) lines--
  file = out "/" blocks
  for (i = 1; i <= lines; i++) print substr(block[i], block_indent + 1) > file
  close(file)
  in_block = 0
}

BEGIN {
  if (out == "") { print "usage: awk -v out=FOLDER -f readme-blocks.awk FILE" > "/dev/stderr"; exit 2 }
  previous_blank = 1
}

in_block && ($0 ~ /^ *$/ || indent_of($0) >= block_indent) {
  block[++lines] = $0
  next
}
in_block { end_block() }

/^ *<!-- readme: .* --> *$/ {
  if (marker != "") fail("a second marker before a block")
  marker = $0
  sub(/^ *<!-- readme: */, "", marker)
  sub(/ *--> *$/, "", marker)
  marker_line = FNR
  previous_blank = 0
  next
}

previous_blank && indent_of($0) >= 4 {
  blocks++
  in_block = 1
  block_indent = indent_of($0)
  lines = 0
  block[++lines] = $0
  if (marker == "") {
    fail("a block with no readme marker above it: " substr($0, block_indent + 1))
    kind = "unmarked"
    argument = ""
  } else if (match(marker, /^not run: ./)) {
    kind = "not-run"
    argument = substr(marker, 10)
  } else if (match(marker, /^(run|file|output) [^ ]+$/)) {
    kind = substr(marker, 1, index(marker, " ") - 1)
    argument = substr(marker, index(marker, " ") + 1)
    if ((kind, argument) in seen) fail("a second block marked \"" marker "\"")
    seen[kind, argument] = 1
  } else {
    fail("an unknown marker: " marker)
    kind = "unknown"
    argument = marker
  }
  printf "%d\t%d\t%s\t%s\n", blocks, FNR, kind, argument > (out "/index")
  marker = ""
  previous_blank = 0
  next
}

/^ *$/ { previous_blank = 1; next }

{
  if (marker != "") fail("the marker of line " marker_line " has no block under it")
  marker = ""
  previous_blank = 0
}

END {
  if (in_block) end_block()
  if (marker != "") fail("the marker of line " marker_line " has no block under it")
  close(out "/index")
  exit failed
}
