# Our own code builds without warnings; developers and CI make a warning fail the build, while a user's
# build with another compiler or build type still builds. Every target of ours links quorvel_warnings.
add_library(quorvel_warnings INTERFACE)
target_compile_options(quorvel_warnings INTERFACE -Wall -Wextra -Wconversion $<$<BOOL:${QUORVEL_WERROR}>:-Werror>)
