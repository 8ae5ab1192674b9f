# SPDX-License-Identifier: MIT
# Usage: awk -v out=FOLDER -f .ci/docs-blocks.awk DOCUMENT.md...
# Takes the code blocks out of Markdown documents.  Every block must be fenced (``` or ~~~) and
# carry a marker after its language, in the fence's info string:
#   run [NAME]      typed in the document's shell        root [NAME]   typed as root
#   output          what the block above it prints       file PATH     the file PATH, byte for byte
#   ci SUITE...     run by those suites of .ci/run, as it stands
# Writes each block to FOLDER/N (N counting the blocks of all documents from 1) and a line for it
# to FOLDER/index: the document, the line of its fence, N, the marker's kind and its arguments,
# separated by tabs.  An indented code block, a fence with no marker or an unknown one, an
# output block that follows no run or root block, a name used twice in a document and a fence
# left open are reported on standard error, and the exit status is 1.

function fail(message) {
  printf "%s:%d: %s\n", FILENAME, FNR, message > "/dev/stderr"
  failed = 1
}

BEGIN {
  if (out == "") { print "usage: awk -v out=FOLDER -f docs-blocks.awk FILE..." > "/dev/stderr"; exit 2 }
  index_file = out "/index"
  printf "" > index_file
}

FNR == 1 {
  if (fence != "") fail("a fence left open at the end of the previous document")
  fence = ""; previous_blank = 1; previous_kind = ""; delete names
}

# The closing fence: the opening fence's characters, at least as many, and nothing else.
fence != "" && substr($0, 1, length(fence)) == fence && $0 ~ /^(`+|~+) *$/ {
  close(block_file)
  fence = ""
  previous_blank = 0
  next
}
fence != "" { print > block_file; next }

/^ ? ? ?(```|~~~)/ {
  line = $0
  sub(/^ */, "", line)
  match(line, /^(`+|~+)/)
  fence = substr(line, 1, RLENGTH)
  arguments = ""
  fields = split(substr(line, RLENGTH + 1), info, " ")
  kind = info[2]
  for (i = 3; i <= fields; i++) arguments = arguments (i > 3 ? " " : "") info[i]
  if (fields < 2) fail("a code block with no marker after its language: " line)
  else if (kind !~ /^(run|root|output|file|ci)$/) fail("an unknown marker: " kind)
  else if (kind == "output" && previous_kind !~ /^(run|root)$/) fail("an output block that follows no run or root block")
  else if ((kind == "file" || kind == "ci") && arguments == "") fail("a " kind " block names no " (kind == "file" ? "file" : "suite"))
  else if (kind ~ /^(run|root)$/ && arguments != "" && (arguments in names)) fail("a second block named " arguments)
  if (kind ~ /^(run|root)$/ && arguments != "") names[arguments] = 1
  blocks++
  block_file = out "/" blocks
  printf "" > block_file
  printf "%s\t%d\t%d\t%s\t%s\n", FILENAME, FNR, blocks, kind, arguments > index_file
  previous_kind = kind
  next
}

previous_blank && /^(    |\t)/ && $0 !~ /^[ \t]*$/ {
  fail("an indented code block: fence it, with a marker after its language")
}
{ previous_blank = ($0 ~ /^[ \t]*$/) }

END {
  if (fence != "") fail("a fence left open")
  close(index_file)
  exit failed
}
