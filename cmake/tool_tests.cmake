# SPDX-License-Identifier: MIT
# Tests that need tools beyond the compiler and Qt. Where one is missing the test is registered
# all the same, says that it was skipped and for want of what, and counts as skipped, not as
# failed; scripts/test installs every tool, so that a run of it skips nothing.
#
#   orvelkan_tool_test(NAME name NEEDS need... COMMAND command... [WORKING_DIRECTORY folder])
#
# A need is PROGRAM/PACKAGE, a program (on the PATH or among the helpers in /usr/libexec) and the
# Debian package that brings it, or python3:MODULE/PACKAGE, a module of Debian's interpreter.
# ctest names the skipped tests of its run with their reasons after its summary (CTestCustom.cmake).
function(orvelkan_tool_test)
    cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;WORKING_DIRECTORY" "NEEDS;COMMAND")
    set(missing "")
    foreach(need IN LISTS ARG_NEEDS)
        if(NOT need MATCHES "^(python3:)?([^/]+)/(.+)$")
            message(FATAL_ERROR "${ARG_NAME}: '${need}' is no PROGRAM/PACKAGE nor python3:MODULE/PACKAGE")
        endif()
        set(module_check "${CMAKE_MATCH_1}")
        set(tool "${CMAKE_MATCH_2}")
        set(package "${CMAKE_MATCH_3}")
        string(MAKE_C_IDENTIFIER "ORVELKAN_HAVE_${module_check}${tool}" found)
        if(module_check)
            # Asked once per configure: a module installed since is found at the next.
            get_property(known GLOBAL PROPERTY ${found} SET)
            if(NOT known)
                execute_process(COMMAND /usr/bin/python3 -c "import ${tool}"
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
                if(status EQUAL 0)
                    set_property(GLOBAL PROPERTY ${found} TRUE)
                else()
                    set_property(GLOBAL PROPERTY ${found} FALSE)
                endif()
            endif()
            get_property(have GLOBAL PROPERTY ${found})
            set(tool "Python's ${tool}")
        else()
            # A program not found is looked for again at every configure.
            find_program(${found} ${tool} PATHS /usr/libexec)
            set(have ${${found}})
        endif()
        if(NOT have)
            list(APPEND missing "${tool} (Debian package ${package})")
        endif()
    endforeach()

    if(missing)
        list(JOIN missing ", " missing)
        orvelkan_skipped_test(${ARG_NAME}
            "needs ${missing}, not installed here (scripts/test installs every tool)")
    elseif(ARG_WORKING_DIRECTORY)
        add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
    else()
        add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND})
    endif()
endfunction()

# orvelkan_skipped_test(NAME REASON): registers a test that says it was skipped and why (no
# quotes or semicolons in REASON), for a test that cannot run here.
function(orvelkan_skipped_test name reason)
    message(STATUS "${name} is skipped: ${reason}")
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DREASON=${reason}
        -DNOTES=${CMAKE_BINARY_DIR}/skipped-tests -P ${ORVELKAN_SKIP_NOTE})
    set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "^skipped: ")
    set_property(GLOBAL PROPERTY orvelkan_skips_tests TRUE)
endfunction()
set(ORVELKAN_SKIP_NOTE ${CMAKE_CURRENT_LIST_DIR}/skip_note.cmake)

# Written once the whole project is configured; empty when nothing is skipped. Only the tests
# that ran leave notes, so a listing of the tests (ctest -N, --show-only=json-v1, which IDEs
# read) gets none in its output.
function(orvelkan_write_skip_notes)
    get_property(skips GLOBAL PROPERTY orvelkan_skips_tests)
    set(content "")
    if(skips)
        set(notes ${CMAKE_BINARY_DIR}/skipped-tests)
        string(CONCAT content
            "set(CTEST_CUSTOM_PRE_TEST [==[${CMAKE_COMMAND} -E rm -rf ${notes}]==])\n"
            "set(CTEST_CUSTOM_POST_TEST [==[${CMAKE_COMMAND} -DNOTES=${notes} -P ${ORVELKAN_SKIP_NOTE}]==])\n")
    endif()
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/CTestCustom.cmake CONTENT "${content}")
endfunction()
if(BUILD_TESTING)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvelkan_write_skip_notes)
endif()
