# The parts beside the tool (its tests, the demo and the mocked adapter, the benchmarks, the
# end-to-end tests) are built where what they need is found. A plain build needs only what the tool
# links; each part left out says so in one line. The test command, which needs every part, sets
# QUORVEL_REQUIRE_ALL: there a part left out fails the configure, with every missing thing named.

# quorvel_left_out(PART NEEDS): PART is not built, because NEEDS was not found.
function(quorvel_left_out part needs)
  if(QUORVEL_REQUIRE_ALL)
    message(SEND_ERROR "${part} needs ${needs}, which is not found (scripts/install-deps.sh installs it)")
  else()
    message(STATUS "Left out: ${part}: ${needs} not found")
  endif()
endfunction()
