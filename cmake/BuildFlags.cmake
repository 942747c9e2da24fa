# Built as Debian builds the packages of its archive, wherever Debian's dpkg-buildflags is at hand:
# with every hardening feature (stack protector strong, _FORTIFY_SOURCE=2, format-security, full
# RELRO with BIND_NOW; GCC makes PIE by default) and with the file prefix map of reproducible builds.
# The build type keeps its own optimisation and debug information: dpkg-buildflags' -g and -O2 are
# stripped, and for a build without optimisation it leaves _FORTIFY_SOURCE out (it needs -O), as
# Debian's noopt does. The sanitized and fuzzing builds stay as they are.
option(QUORVEL_DEB_BUILDFLAGS "Compile and link with Debian's hardening flags (dpkg-buildflags)" ON)

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT QUORVEL_DEB_BUILDFLAGS OR NOT DPKG_BUILDFLAGS OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux"
   OR QUORVEL_SANITIZE OR QUORVEL_FUZZ)
  return()
endif()

set(deb_options $ENV{DEB_BUILD_OPTIONS})
if(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  list(APPEND deb_options noopt)
endif()
# dpkg-buildflags maps the folder it runs in: the source tree, which holds the usual build folders.
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all "DEB_BUILD_OPTIONS=${deb_options}"
            "DEB_CXXFLAGS_MAINT_STRIP=-g -O0 -O2" ${DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(deb_${kind} UNIX_COMMAND "${flags}")
endforeach()
# A build folder elsewhere is mapped as well, so that its generated sources leave no path behind.
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" binary_dir_in_source)
if(NOT binary_dir_in_source)
  list(APPEND deb_CXXFLAGS "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
endif()
add_compile_options(${deb_CPPFLAGS} ${deb_CXXFLAGS})
add_link_options(${deb_LDFLAGS})
string(JOIN " " shown ${deb_CPPFLAGS} ${deb_CXXFLAGS} ${deb_LDFLAGS})
message(STATUS "Debian's build flags: ${shown}")
