# SPDX-License-Identifier: Zlib
# Prints why tests were skipped in the last run of CTest: one line per
# reason, with how many tests it skipped, the commonest first; nothing when
# none was. CTest runs it after the tests (CTestCustom.cmake, which
# tests/CMakeLists.txt writes into the build folder):
#
#   cmake -DLOG=<build>/Testing/Temporary/LastTest.log -P skip_summary.cmake
#
# While CTest runs its post-test commands, the log of the run that just
# ended is still <log>.tmp (it takes the log's name when CTest exits); run
# by hand afterwards, the script reads the log itself.
#
# A GoogleTest skip leaves "<file>:<line>: Skipped", then its message up to
# a blank line or GoogleTest's own "[  SKIPPED ]" line.
if(NOT DEFINED LOG)
  message(FATAL_ERROR "usage: cmake -DLOG=<build>/Testing/Temporary/LastTest.log -P skip_summary.cmake")
endif()
if(EXISTS "${LOG}.tmp")
  file(READ "${LOG}.tmp" log)
elseif(EXISTS "${LOG}")
  file(READ "${LOG}" log)
else()
  return()
endif()

# The log's lines as a list: first the characters that a CMake list would
# split on or group by are hidden, and shown again in the lines printed.
string(ASCII 1 semicolon)
string(ASCII 2 open)
string(ASCII 3 close)
string(REPLACE ";" "${semicolon}" log "${log}")
string(REPLACE "[" "${open}" log "${log}")
string(REPLACE "]" "${close}" log "${log}")
string(REPLACE "\r" "" log "${log}")
string(REPLACE "\n" ";" lines "${log}")

set(reasons "")
set(in_skip FALSE)
set(reason "")
foreach(line IN LISTS lines)
  if(in_skip)
    if(line STREQUAL "" OR line MATCHES "^${open}  SKIPPED ${close}")
      if(reason STREQUAL "")
        set(reason "(no reason given)")
      endif()
      string(MD5 key "${reason}")
      if(NOT DEFINED count_${key})
        set(count_${key} 0)
        set(reason_${key} "${reason}")
        list(APPEND reasons ${key})
      endif()
      math(EXPR count_${key} "${count_${key}} + 1")
      set(in_skip FALSE)
    elseif(reason STREQUAL "")
      set(reason "${line}")
    else()
      string(APPEND reason " ${line}")
    endif()
  elseif(line MATCHES ":[0-9]+: Skipped$")
    set(in_skip TRUE)
    set(reason "")
  endif()
endforeach()

if(reasons STREQUAL "")
  return()
endif()

# The commonest reason first; reasons skipping as many in the order met.
set(total 0)
set(counts "")
foreach(key IN LISTS reasons)
  math(EXPR total "${total} + ${count_${key}}")
  list(APPEND counts ${count_${key}})
endforeach()
list(REMOVE_DUPLICATES counts)
list(SORT counts COMPARE NATURAL ORDER DESCENDING)

if(total EQUAL 1)
  set(text "1 test skipped, for this reason:")
else()
  set(text "${total} tests skipped, for these reasons:")
endif()
foreach(count IN LISTS counts)
  foreach(key IN LISTS reasons)
    if(count_${key} EQUAL count)
      set(reason "${reason_${key}}")
      string(REPLACE "${semicolon}" ";" reason "${reason}")
      string(REPLACE "${open}" "[" reason "${reason}")
      string(REPLACE "${close}" "]" reason "${reason}")
      if(count EQUAL 1)
        set(tests "1 test")
      else()
        set(tests "${count} tests")
      endif()
      string(APPEND text "\n  ${tests} skipped: ${reason}")
    endif()
  endforeach()
endforeach()
# On standard output, where CTest shows what its post-test commands print.
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${text}")
