# SPDX-License-Identifier: Zlib
# The test of skip_summary.cmake, on CTest logs of its own making:
#
#   cmake -DSCRIPT=<skip_summary.cmake> -DWORK=<scratch folder> -P skip_summary_test.cmake
#
# Fails, with what was printed and what was due, where the summary is not
# the expected one.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# A test's record in the log as CTest writes it, around GoogleTest's output.
function(record out name body)
  set(${out} "${${out}}1/9 Test: ${name}\nOutput:\n----------------------------------------------------------\n[==========] Running 1 test from 1 test suite.\n[ RUN      ] ${name}\n${body}[==========] 1 test from 1 test suite ran. (0 ms total)\n<end of output>\nTest time =   0.01 sec\n" PARENT_SCOPE)
endfunction()
# A GoogleTest skip of test `name` with the message `message` (lines).
function(skip out name message)
  set(text "${${out}}")
  record(text "${name}" "/src/tests/a_test.cpp:12: Skipped\n${message}[  SKIPPED ] ${name} (0 ms)\n[  PASSED  ] 0 tests.\n[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] ${name}\n")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(expect_summary case log expected)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DLOG=${log}" -P "${SCRIPT}"
    OUTPUT_VARIABLE printed ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "" OR NOT printed STREQUAL expected)
    message(FATAL_ERROR "${case}: exit status ${status}, printed:\n${printed}${errors}\ninstead of:\n${expected}")
  endif()
endfunction()

# Reasons met more than once, one with the characters CMake lists split
# on or group by, one over two lines, one skip without a message; a test
# that passed; GoogleTest's own lines after a skip, which count for
# nothing. The commonest reason comes first, the others as met.
set(current "")
skip(current "Cases/A.first/one" "sdcc is not installed; apt-get install -y sdcc\n")
record(current "Cases/A.passes" "[       OK ] Cases/A.passes (0 ms)\n")
skip(current "Cases/A.first/two" "[root] only; not here\n")
skip(current "Cases/A.first/three" "sdcc is not installed; apt-get install -y sdcc\n")
skip(current "Cases/A.second" "the first line\nthe second line\n\n")
skip(current "Cases/A.third" "\n")
skip(current "Cases/A.fourth" "sdcc is not installed; apt-get install -y sdcc\n")
# While CTest runs the summary, the log of the run that just ended is
# the one with .tmp after its name; the log itself is the run before's.
set(earlier "")
skip(earlier "Cases/A.earlier" "a reason of the run before\n")
file(WRITE "${WORK}/LastTest.log.tmp" "${current}")
file(WRITE "${WORK}/LastTest.log" "${earlier}")
expect_summary("during CTest's run" "${WORK}/LastTest.log" [[
6 tests skipped, for these reasons:
  3 tests skipped: sdcc is not installed; apt-get install -y sdcc
  1 test skipped: [root] only; not here
  1 test skipped: the first line the second line
  1 test skipped: (no reason given)
]])

# By hand after the run: the log itself; one skip alone.
file(REMOVE "${WORK}/LastTest.log.tmp")
expect_summary("after the run" "${WORK}/LastTest.log" [[
1 test skipped, for this reason:
  1 test skipped: a reason of the run before
]])

# Nothing at all when no test was skipped, or there is no log yet.
set(passed "")
record(passed "Cases/A.passes" "[       OK ] Cases/A.passes (0 ms)\n")
file(WRITE "${WORK}/LastTest.log" "${passed}")
expect_summary("no test skipped" "${WORK}/LastTest.log" "")
expect_summary("no log" "${WORK}/NoSuchLog.log" "")
