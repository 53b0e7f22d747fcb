# SPDX-License-Identifier: MIT
# Font setups for the tests: each a fontconfig configuration that keeps the
# system's matching rules but offers only some families, as a system with
# only those font packages would. A test runs under one with
# FONTCONFIG_FILE=${ORVELKAN_FONTS_<name>}; a setup whose families are not
# installed is not made, its variable stays empty and ORVELKAN_FONTS_<name>_MISSING
# says what is missing.

find_program(ORVELKAN_FC_LIST fc-list)
find_program(ORVELKAN_FC_CACHE fc-cache)
find_file(ORVELKAN_FONTCONFIG_RULES conf.d PATHS /etc/fonts NO_DEFAULT_PATH)

# orvelkan_font_setup(NAME FAMILY...): a folder of links to the families'
# files and a configuration that reads that folder alone.
function(orvelkan_font_setup name)
    set(ORVELKAN_FONTS_${name} "" PARENT_SCOPE)
    if(NOT ORVELKAN_FC_LIST OR NOT ORVELKAN_FC_CACHE OR NOT ORVELKAN_FONTCONFIG_RULES)
        set(ORVELKAN_FONTS_${name}_MISSING "fontconfig (Debian package fontconfig)" PARENT_SCOPE)
        return()
    endif()
    set(folder ${CMAKE_BINARY_DIR}/fonts/${name})
    file(REMOVE_RECURSE ${folder})
    file(MAKE_DIRECTORY ${folder})
    foreach(family IN LISTS ARGN)
        # The family's OpenType and TrueType faces alone: URW's come as Type 1 copies too
        # (.t1, .pfb), each face in several files of other metrics, of which fontconfig would
        # pick whichever it lists first, and that order follows the folder's path.
        set(files "")
        foreach(format TrueType CFF)
            execute_process(COMMAND ${ORVELKAN_FC_LIST} -f "%{file}\\n" "${family}:fontformat=${format}"
                            OUTPUT_VARIABLE listed OUTPUT_STRIP_TRAILING_WHITESPACE)
            string(REPLACE "\n" ";" listed "${listed}")
            list(APPEND files ${listed})
        endforeach()
        if(files STREQUAL "")
            set(ORVELKAN_FONTS_${name}_MISSING "the font family ${family}" PARENT_SCOPE)
            return()
        endif()
        foreach(file IN LISTS files)
            # The same file name may come from two folders.
            cmake_path(GET file PARENT_PATH from)
            string(MAKE_C_IDENTIFIER "${from}" prefix)
            cmake_path(GET file FILENAME file_name)
            file(CREATE_LINK ${file} ${folder}/${prefix}-${file_name} SYMBOLIC)
        endforeach()
    endforeach()
    set(fonts_folder ${folder})
    set(rules ${ORVELKAN_FONTCONFIG_RULES})
    set(cache ${CMAKE_BINARY_DIR}/fonts/cache)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/fonts.conf.in
                   ${CMAKE_BINARY_DIR}/fonts/${name}.conf @ONLY)
    # The folder is new, and so its cache stale: made here, once, rather than by every test
    # process that starts on it at the same time.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env FONTCONFIG_FILE=${CMAKE_BINARY_DIR}/fonts/${name}.conf
                            ${ORVELKAN_FC_CACHE} ${folder}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    set(ORVELKAN_FONTS_${name} ${CMAKE_BINARY_DIR}/fonts/${name}.conf PARENT_SCOPE)
endfunction()

# The families of the font packages the setups stand for.
set(liberation_families "Liberation Sans" "Liberation Serif" "Liberation Mono")
set(urw_families C059 D050000L "Nimbus Mono PS" "Nimbus Roman" "Nimbus Sans" "Nimbus Sans Narrow"
    P052 "Standard Symbols PS" "URW Bookman" "URW Gothic" Z003)
set(dejavu_core_families "DejaVu Sans" "DejaVu Serif" "DejaVu Sans Mono")

# The fonts a fresh system gets from the build's packages: fonts-liberation,
# and fonts-urw-base35, which imagemagick brings.
orvelkan_font_setup(liberation_urw ${liberation_families} ${urw_families})
# A sans font without Arial's metrics, alone: its lines are narrower or wider
# than Arial's at the height the window scales by.
orvelkan_font_setup(dejavu ${dejavu_core_families})
orvelkan_font_setup(nimbus "Nimbus Sans")
# The fonts the Debian package depends on, alone.
orvelkan_font_setup(package ${liberation_families} ${dejavu_core_families})
