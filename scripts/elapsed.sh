# Sourced by the scripts that print how long they took, so that the README's times are what they
# printed: `duration SECONDS` writes a span of seconds as "12 min 3 s".
duration() {
  printf '%d min %d s' $(($1 / 60)) $(($1 % 60))
}
