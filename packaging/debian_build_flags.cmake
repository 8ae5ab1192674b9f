# SPDX-License-Identifier: MIT
# Sets debian_compile_options and debian_link_options to the flags Debian builds its packages
# with, as dpkg-buildflags gives them with DEB_BUILD_MAINT_OPTIONS=hardening=+all:
# _FORTIFY_SOURCE, the stack protector, read-only relocations and immediate binding (bindnow,
# which dpkg-buildflags leaves out by default on Debian 12).  DEB_BUILD_MAINT_OPTIONS, when set,
# chooses the hardening instead.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(FATAL_ERROR "The package preset needs dpkg-buildflags, from the package dpkg-dev: apt-get install dpkg-dev")
endif()
# CPack tells the programs, whose libraries dpkg-shlibdeps looks up, from other files with file.
find_program(FILE_COMMAND file)
if(NOT FILE_COMMAND)
  message(FATAL_ERROR "The package preset needs the command file, from the package file: apt-get install file")
endif()
if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
  set(maint_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
else()
  set(maint_options "hardening=+all")
endif()

function(dpkg_buildflags kind result)
  # Run from the source folder, whose path the flags map to "." in the program.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${maint_options} ${DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  message(STATUS "dpkg-buildflags ${kind}: ${flags}")
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${result} ${flags} PARENT_SCOPE)
endfunction()

dpkg_buildflags(CPPFLAGS cppflags)
dpkg_buildflags(CXXFLAGS cxxflags)
dpkg_buildflags(LDFLAGS debian_link_options)
# The build folder is mapped by the project's own prefix maps, which every target has.
set(debian_compile_options ${cppflags} ${cxxflags})
