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
