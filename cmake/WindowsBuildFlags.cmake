# Built for Windows with the hardening MinGW-w64 offers, as the Linux build has Debian's: the stack
# protector (strong) and _FORTIFY_SOURCE=2, whose checks live in GCC's libssp (libssp-0.dll ships
# with the tool; the Qt-free test programs link it statically). The linker's defaults stay:
# ASLR with high entropy (DYNAMIC_BASE, HIGH_ENTROPY_VA) and DEP (NX_COMPAT), which
# scripts/check-windows-package.sh checks in every binary that ships.
if(NOT WIN32 OR QUORVEL_SANITIZE OR QUORVEL_FUZZ)
  return()
endif()
add_compile_options(-fstack-protector-strong)
add_link_options(-fstack-protector-strong)
# _FORTIFY_SOURCE needs the optimiser; a Debug build leaves it out, as Debian's noopt does.
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)

# Two builds of one commit give the same bytes, wherever their folders are: the linker stamps no
# time into the PE headers (strip stamps SOURCE_DATE_EPOCH, which scripts/windows.sh takes from the
# last commit), and the compiler records neither the source nor the build folder. The build folder's
# map comes last, so that it wins over the source folder's for a build folder inside the tree.
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
                    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=.>")
