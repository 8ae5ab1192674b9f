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
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])( ([0-9][0-9]):([0-9][0-9]) UTC)?$"
         found "${released}")
  if(NOT found)
    message(FATAL_ERROR "not a release time YYYY-MM-DD or YYYY-MM-DD HH:MM UTC: ${released}")
  endif()
  set(year_text ${CMAKE_MATCH_1})
  set(day_text ${CMAKE_MATCH_3})
  set(time_text "00:00")
  if(CMAKE_MATCH_4)
    set(time_text "${CMAKE_MATCH_5}:${CMAKE_MATCH_6}")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  string(REGEX MATCH "^0?([0-9]+):0?([0-9]+)$" found "${time_text}")
  math(EXPR seconds_of_day "${CMAKE_MATCH_1} * 3600 + ${CMAKE_MATCH_2} * 60")
  # Days since 1970-01-01 of a date in the proleptic Gregorian calendar, years counted from
  # March so that the leap day comes last.
  if(month LESS_EQUAL 2)
    math(EXPR year_from_march "${year} - 1")
    math(EXPR month_from_march "${month} + 9")
  else()
    set(year_from_march ${year})
    math(EXPR month_from_march "${month} - 3")
  endif()
  math(EXPR days "${year_from_march} * 365 + ${year_from_march} / 4 - ${year_from_march} / 100 \
                  + ${year_from_march} / 400 + (153 * ${month_from_march} + 2) / 5 + ${day} - 1 - 719468")
  set(weekdays Thu Fri Sat Sun Mon Tue Wed)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR weekday "${days} % 7")
  math(EXPR month_index "${month} - 1")
  list(GET weekdays ${weekday} weekday_name)
  list(GET months ${month_index} month_name)
  set(${result} "${weekday_name}, ${day_text} ${month_name} ${year_text} ${time_text}:00 +0000" PARENT_SCOPE)
  math(EXPR epoch "${days} * 86400 + ${seconds_of_day}")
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
    if(line MATCHES "^## ([^ ]+) \\(([^)]+)\\)$")
      set(version ${CMAKE_MATCH_1})
      debian_changelog_date("${CMAKE_MATCH_2}" date epoch)
      if(newest_epoch STREQUAL "")
        set(newest_epoch ${epoch})
        if(NOT version STREQUAL PROJECT_VERSION)
          message(FATAL_ERROR "${changelog_md}: the newest version is ${version}, the project's ${PROJECT_VERSION}")
        endif()
      endif()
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
