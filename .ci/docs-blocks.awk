# SPDX-License-Identifier: MIT
# Usage: "<markdown-file DOCUMENT>" then cmark --to xml --sourcepos DOCUMENT, for each DOCUMENT, to
# awk -v out=FOLDER -f .ci/docs-blocks.awk.  Puts block N into FOLDER/N and its document, line, N,
# kind, name or suites and ways into FOLDER/index; fails on what HACKING.md does not allow.

function fail(message) { printf "%s:%d: %s\n", document, line, message > "/dev/stderr"; failed = 1 }
function unescape(text) {
  gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
  gsub(/&amp;/, "\\&", text)
  return text
}
function attribute(tag, name) {
  if (!match(tag, " " name "=\"[^\"]*\"")) return ""
  return unescape(substr(tag, RSTART + length(name) + 3, RLENGTH - length(name) - 4))
}

BEGIN { index_file = out "/index"; printf "" > index_file }

/^<markdown-file / {
  document = substr($0, 16, length($0) - 16); previous_kind = ""; delete names; delete source
  for (lines = 0; (getline text < document) > 0;) source[++lines] = text
  close(document); next
}

# A block's text is escaped XML from the end of its tag to its closing tag; no "<" is in it.
/^ *<code_block / {
  split(attribute($0, "sourcepos"), position, /[:-]/); line = position[1]
  fields = split(attribute($0, "info"), info, /[ \t]+/); kind = info[2]; arguments = ""; ways = ""
  for (i = 3; i <= fields; i++) {
    if (info[i] !~ /^[a-z0-9-]+$/) fail("a name, way or suite other than [a-z0-9-]+: " info[i])
    else if (kind != "ci" && info[i] ~ /-only$/) {
      if (info[i] !~ /^(clone|archive|static|dynamic|slim|account|root)-only$/)
        fail("an unknown way: " info[i])
      ways = ways (ways == "" ? "" : " ") substr(info[i], 1, length(info[i]) - 5)
    } else if (kind == "ci" || arguments == "")
      arguments = arguments (arguments == "" ? "" : " ") info[i]
    else fail("a second name: " info[i])
  }
  if (fields < 2)
    fail("a code block with no marker after its language (an indented one has none): mark it")
  else if (kind !~ /^(run|root|output|ci)$/) fail("an unknown marker: " kind)
  else if (kind == "output" && (previous_kind !~ /^(run|root)$/ || fields > 2))
    fail("an output block that follows no run or root block, or has words after its marker")
  else if (kind == "ci" && arguments == "") fail("a ci block names no suite")
  else if (kind ~ /^(run|root)$/ && arguments in names) fail("a second block named " arguments)
  else if (source[position[3]] !~ /^[ \t>]*(```+|~~~+)[ \t]*$/) fail("a fence left open")
  else if (kind == "root" && paragraph !~ /as root/)
    fail("a root block whose paragraph lacks \"as root\"")
  if (kind ~ /^(run|root)$/ && arguments != "") names[arguments] = 1
  previous_kind = block_kind = kind; paragraph = ""; commands = 0; block_file = out "/" ++blocks
  printf "" > block_file
  printf "%s\t%d\t%d\t%s\t%s\t%s\n", document, line, blocks, kind, arguments, ways > index_file
  sub(/^[^>]*>/, ""); inside = 1
}
inside {
  text = $0
  if ((end = index(text, "</code_block>")) > 0) { text = substr(text, 1, end - 1); inside = 0 }
  if (inside || text != "") printf "%s%s", unescape(text), (inside ? "\n" : "") > block_file
  if (text !~ /^[ \t]*(#.*)?$/) commands = 1
  if (!inside) {
    close(block_file)
    if (block_kind == "ci" && !commands) fail("a ci block with no command, only comments or blanks")
    if (block_kind ~ /^(run|root)$/ && system("dash -n " block_file) != 0)
      fail("a block that dash, a POSIX shell, does not parse")
  }
}

# A command shown in HTML is one no reader types: a <pre> must be a fenced, marked block instead.
/<html_(block|inline)[ >]/ {
  html = 1; if (split(attribute($0, "sourcepos"), at, /:/) > 1) line = at[1]
}
html && tolower($0) ~ /&lt;pre[ \t&]/ { fail("a <pre> block in HTML, which no reader types") }
/<\/html_(block|inline)>/ { html = 0 }

# The text of the paragraph before a block, where a root block says that it is typed as root.
/^ *<(paragraph|heading) / { paragraph = ""; in_paragraph = /<paragraph/ }
in_paragraph && /^ *<(text|code) / {
  text = $0; sub(/^ *<[^>]*>/, "", text); sub(/<\/[a-z]*>$/, "", text)
  paragraph = paragraph unescape(text)
}
in_paragraph && /^ *<softbreak/ { paragraph = paragraph " " }
/<\/paragraph>/ { in_paragraph = 0 }

END { close(index_file); exit failed }
