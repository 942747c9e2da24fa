# Sourced by the test command's scripts. A step or a test that cannot run here is left out and says
# why, as CTest shows such a test as skipped. Each skip is noted in the file $QUORVEL_SKIPS, one
# "what: why" a line (scripts/test.sh makes the file and lists it at its end). Run by hand, a skip
# leaves the run passing; under CI (CI=true, as .ci/run runs) it fails the run, where every proof
# must have been made.

# note_skip WHAT WHY
note_skip() {
  printf '%s: skipped: %s\n' "$1" "$2" >&2
  if [ -n "${QUORVEL_SKIPS:-}" ]; then printf '%s: %s\n' "$1" "$2" >>"$QUORVEL_SKIPS"; fi
}

# note_ctest_skips JUNIT PREFIX: every test that CTest's JUnit report (ctest --output-junit JUNIT)
# shows as not run, with the reason it gave: Qt Test's SKIP line, else its first line of output.
note_ctest_skips() {
  local name reason
  while IFS=$'\t' read -r name reason; do
    note_skip "$2$name" "${reason:-no reason given}"
  done < <(awk '
    function unescape(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
      gsub(/&amp;/, "\\&", s)
      return s
    }
    function take(line) {
      line = unescape(line)
      if (line ~ /^SKIP +: /) { sub(/^SKIP +: [^ ]+ /, "", line); qt = line }
      else if (first == "" && line ~ /[^ \t]/) first = line
    }
    /<testcase / && /status="notrun"/ {
      match($0, /name="[^"]*"/); name = unescape(substr($0, RSTART + 6, RLENGTH - 7))
      skipped = 1; inside = 0; qt = ""; first = ""
      next
    }
    !skipped { next }
    /<system-out>/ {
      inside = 1; line = $0; sub(/.*<system-out>/, "", line)
      if (line ~ /<\/system-out>/) { sub(/<\/system-out>.*/, "", line); inside = 0 }
      take(line); next
    }
    inside && /<\/system-out>/ { line = $0; sub(/<\/system-out>.*/, "", line); take(line); inside = 0; next }
    inside { take($0); next }
    /<\/testcase>/ { gsub(/\t/, " ", qt); gsub(/\t/, " ", first); print name "\t" (qt != "" ? qt : first); skipped = 0 }
  ' "$1")
}

# report_skips: the list of what was left out, and under CI the verdict on it.
report_skips() {
  if [ ! -s "$QUORVEL_SKIPS" ]; then
    echo "Nothing was skipped: every test and every step ran."
    return 0
  fi
  echo "Skipped here, and why:"
  sed 's/^/  /' "$QUORVEL_SKIPS"
  case "${CI:-}" in
    "" | false | 0) echo "(a run by hand passes with these left out; under CI they fail it)" ;;
    *)
      echo "Under CI (CI=$CI) every test and every step must run: failing." >&2
      return 1
      ;;
  esac
}
