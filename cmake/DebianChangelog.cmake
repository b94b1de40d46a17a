# SPDX-License-Identifier: MIT
# Turns CHANGELOG.md (Keep a Changelog) into the Debian changelog of a native package:
#   cmake -DCHANGELOG=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=orvane -DVERSION=1.10
#         -DMAINTAINER="Name <mail>" [-DMETAINFO=x.metainfo.xml] -P DebianChangelog.cmake
# Each dated release becomes one entry, dated with its own date rather than the build's, so
# that the same sources make the same package. Fails when the newest release is not VERSION,
# or when METAINFO's newest release differs from it, so that a version bump cannot forget one.
cmake_minimum_required(VERSION 3.25)

foreach(var CHANGELOG OUTPUT PACKAGE VERSION MAINTAINER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "DebianChangelog.cmake: -D${var}=... is missing")
  endif()
endforeach()

# Lines become a CMake list, so the characters that lists treat specially are swapped out
# until each line is written.
string(ASCII 1 semicolon)
string(ASCII 2 open_bracket)
string(ASCII 3 close_bracket)
function(unescape text out)
  string(REPLACE "${semicolon}" ";" text "${text}")
  string(REPLACE "${open_bracket}" "[" text "${text}")
  string(REPLACE "${close_bracket}" "]" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Markdown's inline marks mean nothing in a plain-text changelog: links keep their text.
function(plain text out)
  string(REGEX REPLACE
         "${open_bracket}([^${close_bracket}]*)${close_bracket}\\(([^()]|\\([^()]*\\))*\\)"
         "\\1" text "${text}")
  string(REPLACE "`" "" text "${text}")
  string(REPLACE "**" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Appends TEXT to the variable `entry`, filled to 79 columns: FIRST before its first line,
# REST before the others. Lengths are in bytes, so lines with Japanese come out shorter.
function(append_wrapped text first rest)
  plain("${text}" text)
  string(REGEX REPLACE "[ \t]+" ";" words "${text}")
  set(line "${first}")
  set(bare TRUE)
  set(result "${entry}")
  foreach(word IN LISTS words)
    if(word STREQUAL "")
      continue()
    endif()
    string(LENGTH "${line} ${word}" length)
    if(NOT bare AND length GREATER 79)
      string(APPEND result "${line}\n")
      set(line "${rest}${word}")
    elseif(bare)
      string(APPEND line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
    set(bare FALSE)
  endforeach()
  string(APPEND result "${line}\n")
  set(entry "${result}" PARENT_SCOPE)
endfunction()

# RFC 5322 date, as dpkg-parsechangelog expects, for midnight UTC of YEAR-MONTH-DAY.
function(rfc5322_date year month day out)
  string(REGEX REPLACE "^0" "" m "${month}")
  string(REGEX REPLACE "^0" "" d "${day}")
  # Sakamoto's weekday formula; 0 is Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${m} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(m LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  list(GET months ${index} month_name)
  set(${out} "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

file(READ "${CHANGELOG}" markdown)
string(REPLACE ";" "${semicolon}" markdown "${markdown}")
string(REPLACE "[" "${open_bracket}" markdown "${markdown}")
string(REPLACE "]" "${close_bracket}" markdown "${markdown}")
string(REPLACE "\r" "" markdown "${markdown}")
string(REPLACE "\n" ";" lines "${markdown}")
list(APPEND lines "## end") # flushes the last release

set(debian "")
set(newest_version "")
set(newest_date "")
set(release OFF)      # inside a dated release
set(pending "")       # the paragraph or item being read
set(pending_kind "")  # paragraph or item
set(in_section OFF)   # under a ### heading, whose items are listed beneath it
set(entry "")

foreach(raw IN LISTS lines)
  # A paragraph or an item ends at a blank line, a new item or a heading.
  if(NOT pending_kind STREQUAL "" AND
     (raw MATCHES "^[ \t]*$" OR raw MATCHES "^- " OR raw MATCHES "^#"))
    if(pending_kind STREQUAL "item" AND in_section)
      append_wrapped("${pending}" "    - " "      ")
    else()
      append_wrapped("${pending}" "  * " "    ")
    endif()
    set(pending "")
    set(pending_kind "")
  endif()

  if(raw MATCHES "^## ")
    if(release)
      string(APPEND debian "${entry}\n -- ${MAINTAINER}  ${release_date}\n\n")
    endif()
    set(entry "")
    set(release OFF)
    set(in_section OFF)
    if(raw MATCHES "^## ${open_bracket}([^${close_bracket}]+)${close_bracket} - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])[ \t]*$")
      set(version "${CMAKE_MATCH_1}")
      set(iso_date "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")
      rfc5322_date("${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}" "${CMAKE_MATCH_4}" release_date)
      set(release ON)
      if(newest_version STREQUAL "")
        set(newest_version "${version}")
        set(newest_date "${iso_date}")
      endif()
      set(entry "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    elseif(NOT raw STREQUAL "## end" AND
           NOT raw MATCHES "^## ${open_bracket}Unreleased${close_bracket}")
      unescape("${raw}" shown)
      message(FATAL_ERROR "${CHANGELOG}: a release heading is `## [VERSION] - YYYY-MM-DD`, "
                          "not `${shown}`")
    endif()
  elseif(NOT release OR raw MATCHES "^${open_bracket}[^${close_bracket}]+${close_bracket}: ")
    # The introduction, unreleased changes and link targets are not part of any entry.
  elseif(raw MATCHES "^### (.*)$")
    string(STRIP "${CMAKE_MATCH_1}" section)
    string(APPEND entry "  * ${section}:\n")
    set(in_section ON)
  elseif(raw MATCHES "^- (.*)$")
    set(pending "${CMAKE_MATCH_1}")
    set(pending_kind item)
  elseif(raw MATCHES "^[ \t]*$")
  elseif(pending_kind STREQUAL "")
    set(pending "${raw}")
    set(pending_kind paragraph)
  else()
    string(APPEND pending " ${raw}")
  endif()
endforeach()

if(NOT newest_version STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG}: the newest release is `${newest_version}`, but the "
                      "project's version is ${VERSION}; add a `## [${VERSION}] - DATE` entry")
endif()
if(DEFINED METAINFO)
  file(READ "${METAINFO}" metainfo)
  if(NOT metainfo MATCHES "<release version=\"([^\"]+)\" date=\"([^\"]+)\"")
    message(FATAL_ERROR "${METAINFO}: no <release version=\"...\" date=\"...\">")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL newest_version OR NOT CMAKE_MATCH_2 STREQUAL newest_date)
    message(FATAL_ERROR "${METAINFO}: the newest release is ${CMAKE_MATCH_1} of "
                        "${CMAKE_MATCH_2}, but ${CHANGELOG} has ${newest_version} of "
                        "${newest_date}")
  endif()
endif()

unescape("${debian}" debian)
string(REGEX REPLACE "\n+$" "\n" debian "${debian}")
file(WRITE "${OUTPUT}" "${debian}")
