# Runs the definitions checker on a file with faults and expects it to fail with exactly the
# errors the file announces: a line "# expect: MESSAGE" stands before each faulty line.
#   cmake -DDEFCHECK=checker -DFIXTURE=file -P check_rejects.cmake
execute_process(COMMAND ${DEFCHECK} ${FIXTURE}
                RESULT_VARIABLE exit_code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(exit_code EQUAL 0)
  message(FATAL_ERROR "the checker accepted ${FIXTURE}")
endif()

file(STRINGS ${FIXTURE} lines)
set(line_number 0)
set(expected_count 0)
foreach(line IN LISTS lines)
  math(EXPR line_number "${line_number} + 1")
  if(line MATCHES "^# expect: (.*)$")
    math(EXPR next_line "${line_number} + 1")
    set(expected "${FIXTURE}:${next_line}: ${CMAKE_MATCH_1}\n")
    string(FIND "${err}" "${expected}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "missing error: ${expected}checker said:\n${err}")
    endif()
    math(EXPR expected_count "${expected_count} + 1")
  endif()
endforeach()

string(REGEX MATCHALL "\n" reported "${err}")
list(LENGTH reported reported_count)
if(NOT reported_count EQUAL expected_count)
  message(FATAL_ERROR "expected ${expected_count} errors, the checker reported ${reported_count}:\n${err}")
endif()
