# Checks the scenario runner's own contract, beyond what scenario files can
# show: the exit status and the file:line of failing and malformed files,
# that --print writes a scenario that passes as it stands, and that a
# stripped module still shows its pending changes.
#
#   cmake -DRUNNER=<vidirero-scenario> -DFIXTURES=<this dir> -DWORK=<scratch dir>
#         -DMODULE=<libvidirero.so> -DSTRIP=<strip> -DPENDING_SCENARIO=<a scenario showing pending>
#         -P check_runner.cmake

# Runs the runner on FIXTURE with the extra ARGN arguments; fails unless it
# exits with CODE and its output contains TEXT.
function(expect_run fixture code text)
  execute_process(COMMAND ${RUNNER} ${ARGN} ${FIXTURES}/${fixture}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL "${code}")
    message(FATAL_ERROR "${fixture}: exit ${rc}, expected ${code}\n${out}${err}")
  endif()
  string(FIND "${out}${err}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${fixture}: output lacks '${text}'\n${out}${err}")
  endif()
endfunction()

# Failing expectations: exit 1, the line of the command, expected and actual.
expect_run(failing_expectation.scn 1 "failing_expectation.scn:6: the events of `show account Bob` do not match")
expect_run(failing_expectation.scn 1 "> account \"Bob\" flags=0x0000 credits=6 days=0 class=\"DEFAULT\"")
expect_run(failing_expectation.scn 1 "  actual:\n    > account \"Bob\" flags=0x0000 credits=5 days=0 class=\"DEFAULT\"")
expect_run(too_few_events.scn 1 "too_few_events.scn:3:")
expect_run(too_many_events.scn 1 "too_many_events.scn:5:")

# Malformed files: exit 2, file:line and what is wrong.
set(malformed
  "unknown_command.scn|3: unknown command 'frobnicate'"
  "setup_after_start.scn|2: 'account' is a setup command and must stand before start"
  "show_before_start.scn|2: 'show' can only come after start"
  "bad_channel.scn|3: enter: bad channel '2'"
  "bad_date.scn|1: lastchange: bad date '2026-02-30'"
  "unterminated_quote.scn|2: unterminated quote"
  "orphan_expectation.scn|3: '>' line not directly under a command"
  "none_not_alone.scn|4: '> none' must be the only expectation line"
  "start_twice.scn|2: start: start given twice"
  "bad_option.scn|2: option: 'maybe' does not fit option 13"
  "unknown_option.scn|3: option: the message file has no option 99"
  "logon_while_leaving.scn|19: logon: channel 0 is not free"
  "connect_while_leaving.scn|19: connect: channel 0 is not free")
foreach(case ${malformed})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 fixture)
  list(GET parts 1 text)
  expect_run(${fixture} 2 "${fixture}:${text}")
endforeach()

# A malformed file among others makes the whole run exit 2.
execute_process(COMMAND ${RUNNER} ${FIXTURES}/failing_expectation.scn ${FIXTURES}/start_twice.scn
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "a failing and a malformed file: exit ${rc}, expected 2")
endif()

# --print: the failing expectation is reported, the events are printed, and
# the printout passes when run as a scenario.
expect_run(printed.scn 1 "show keys Bob\n> keys \"Bob\" K\nshow registry Bob\n> registry \"Bob\" \"tab\\there\"\n" --print)
expect_run(printed.scn 1 "autodrain off\n> none\nshow memory\n> memory 0\n" --print)
execute_process(COMMAND ${RUNNER} --print ${FIXTURES}/printed.scn OUTPUT_VARIABLE printout ERROR_QUIET)
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/printout.scn "${printout}")
execute_process(COMMAND ${RUNNER} ${WORK}/printout.scn RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the --print output does not pass as a scenario (exit ${rc})\n${printout}\n${out}${err}")
endif()

# --keep leaves the file's directory, with the host's database in it.
execute_process(COMMAND ${RUNNER} --keep ${FIXTURES}/printed.scn OUTPUT_QUIET ERROR_VARIABLE err)
string(REGEX MATCH "kept ([^\n]+)" kept "${err}")
if(NOT kept OR NOT IS_DIRECTORY "${CMAKE_MATCH_1}")
  message(FATAL_ERROR "--keep did not report an existing directory: ${err}")
endif()
file(REMOVE_RECURSE "${CMAKE_MATCH_1}")

# The module as a sysop may install it, stripped of every symbol it does not
# export: the runner still shows its pending changes, which the module
# registers with the host rather than leaving them to be found by name.
file(COPY_FILE ${MODULE} ${WORK}/stripped.so)
execute_process(COMMAND ${STRIP} --strip-all ${WORK}/stripped.so RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${STRIP} --strip-all failed: ${err}")
endif()
execute_process(COMMAND ${RUNNER} --module ${WORK}/stripped.so ${PENDING_SCENARIO}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "show pending on a stripped module: exit ${rc}\n${out}${err}")
endif()
