# SPDX-License-Identifier: MIT
# Debian's build flags with all hardening on, as Debian builds its own packages, for the presets
# that ask for them. They become the compiler's and the linker's flags when a build folder is
# first configured, where CMake would take CXXFLAGS and LDFLAGS from the environment; CMake knows
# no CPPFLAGS, so those (_FORTIFY_SOURCE) go with the compiler's. Included before project().
option(ORVELKAN_DEBIAN_BUILD_FLAGS "Build with Debian's flags (dpkg-buildflags), hardening all on" OFF)
if(NOT ORVELKAN_DEBIAN_BUILD_FLAGS)
    return()
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
    message(WARNING "dpkg-buildflags (Debian's dpkg-dev) not found: built without Debian's hardening")
    return()
endif()

# Run in the source folder, which the flags map to "." in the debug information.
function(orvelkan_debian_flags kind result)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    set(${result} "${flags}" PARENT_SCOPE)
endfunction()

orvelkan_debian_flags(CPPFLAGS cppflags)
orvelkan_debian_flags(CXXFLAGS cxxflags)
orvelkan_debian_flags(LDFLAGS ldflags)
string(APPEND CMAKE_CXX_FLAGS_INIT " ${cppflags} ${cxxflags}")
foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT " ${ldflags}")
endforeach()
