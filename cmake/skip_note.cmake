# SPDX-License-Identifier: MIT
# Run by ctest. As a skipped test (NAME, REASON, NOTES): says that it was skipped and why, and
# leaves that note in the folder NOTES. After the run (NOTES alone): prints the notes of the
# tests skipped in it, for the end of ctest's output, and clears them.
if(DEFINED NAME)
    file(WRITE ${NOTES}/${NAME} "Skipped ${NAME}: ${REASON}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${REASON}")
else()
    file(GLOB notes ${NOTES}/*)
    list(SORT notes)
    foreach(note IN LISTS notes)
        file(READ ${note} text)
        execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${text}")
    endforeach()
    file(REMOVE_RECURSE ${NOTES})
endif()
