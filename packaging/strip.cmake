# SPDX-License-Identifier: MIT
# Run by CPack on its staging folder before it packs: strips the program as Debian's dh_strip
# does, dropping also the .comment and .note sections that a plain strip keeps.
set(program ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_ORVELKAN_PROGRAM})
execute_process(
    COMMAND ${CPACK_ORVELKAN_STRIP} --remove-section=.comment --remove-section=.note
            --strip-unneeded ${program}
    COMMAND_ERROR_IS_FATAL ANY)
