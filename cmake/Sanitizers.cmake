# The sanitized build: AddressSanitizer and UndefinedBehaviorSanitizer on everything it compiles and
# links, stopping at the first finding.
if(QUORVEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzzing build (clang): everything it compiles carries libFuzzer's coverage and the sanitizers,
# so that the fuzzers are guided through the libraries they call; the fuzzers alone link libFuzzer.
if(QUORVEL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
