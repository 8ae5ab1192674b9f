# SPDX-License-Identifier: MIT
# Writes the Debian package's copyright file and changelog from LICENSE and CHANGELOG.md, so each
# text is kept in one place.

# Writes `output` in Debian's machine-readable copyright format, from the MIT licence in
# `license_file`.
function(write_debian_copyright license_file output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license_file})
  file(READ ${license_file} license)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)\n\n(.*)" found "${license}")
  if(NOT found)
    message(FATAL_ERROR "${license_file}: no copyright line followed by the licence's text")
  endif()
  set(holders "${CMAKE_MATCH_1}")
  # Each line of the text is indented by one space; an empty line becomes " .".
  string(STRIP "${CMAKE_MATCH_2}" text)
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  file(WRITE ${output}
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${PROJECT_NAME}\n"
    "\n"
    "Files: *\n"
    "Copyright: ${holders}\n"
    "License: Expat\n"
    " ${text}\n")
endfunction()

# Sets `result` to a release time "YYYY-MM-DD" or "YYYY-MM-DD HH:MM UTC" as Debian changelogs
# write it, "Wed, 16 Dec 2026 17:10:00 +0000", and `epoch_result` to its seconds since
# 1970-01-01 UTC.  A date alone stands for its midnight.
function(debian_changelog_date released result epoch_result)
  if(NOT released MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]( [0-9][0-9]:[0-9][0-9] UTC)?$")
    message(FATAL_ERROR "not a release time YYYY-MM-DD or YYYY-MM-DD HH:MM UTC: ${released}")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date --utc --date=${released} "+%a, %d %b %Y %H:%M:%S +0000;%s"
    OUTPUT_VARIABLE date_and_epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  list(GET date_and_epoch 0 date)
  list(GET date_and_epoch 1 epoch)
  set(${result} "${date}" PARENT_SCOPE)
  set(${epoch_result} ${epoch} PARENT_SCOPE)
endfunction()

# Writes `output` as a Debian changelog with one entry per version of `changelog_md`, whose
# versions are headed "## VERSION (RELEASE TIME)" and whose changes are "- " items.  Sets
# `release_epoch` to the newest version's date in seconds since 1970-01-01 UTC.
function(write_debian_changelog changelog_md output maintainer release_epoch)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog_md})
  # One list item per line: a ";" of the text is kept apart from the list's separators.
  file(READ ${changelog_md} text)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(debian "")
  set(entry_end "")
  set(newest_epoch "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "## Unreleased" AND entry_end STREQUAL "")
      # Changes not released yet are the coming version's, which the top-level CMakeLists.txt has
      # checked is the project's; they carry the newest release's time, so the bytes stay the same.
      string(APPEND debian "${PROJECT_NAME} (${PROJECT_VERSION}) UNRELEASED; urgency=medium\n\n")
      set(entry_end "<unreleased-end>")
    elseif(line MATCHES "^## ([^ ]+) \\(([^)]+)\\)$")
      set(version ${CMAKE_MATCH_1})
      debian_changelog_date("${CMAKE_MATCH_2}" date epoch)
      # The top-level CMakeLists.txt has checked that the newest version, or the unreleased one
      # above it, is the project's.
      if(newest_epoch STREQUAL "")
        set(newest_epoch ${epoch})
      endif()
      string(REPLACE "<unreleased-end>" "\n -- ${maintainer}  ${date}\n\n" entry_end "${entry_end}")
      string(APPEND debian "${entry_end}${PROJECT_NAME} (${version}) unstable; urgency=medium\n\n")
      set(entry_end "\n -- ${maintainer}  ${date}\n\n")
    elseif(entry_end STREQUAL "")
      # The title and the introduction before the first version.
    elseif(line MATCHES "^- (.*)")
      string(APPEND debian "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  +(.*)")
      string(APPEND debian "    ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  if(newest_epoch STREQUAL "")
    message(FATAL_ERROR "${changelog_md}: no version headed \"## VERSION (RELEASE TIME)\"")
  endif()
  string(REGEX REPLACE "\n\n$" "\n" entry_end "${entry_end}")
  string(REPLACE "<semicolon>" ";" debian "${debian}${entry_end}")
  file(WRITE ${output} "${debian}")
  set(${release_epoch} ${newest_epoch} PARENT_SCOPE)
endfunction()
