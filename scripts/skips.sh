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

# note_by_design WHAT WHY: a skip that a test makes on purpose where it has nothing to prove (the
# portable folder has no uninstaller to try): listed at the end as well, but no failure under CI.
note_by_design() {
  printf '%s: skipped by design: %s\n' "$1" "$2" >&2
  if [ -n "${QUORVEL_SKIPS:-}" ]; then printf '%s: %s\n' "$1" "$2" >>"$QUORVEL_SKIPS.by-design"; fi
}

# run_ctest BUILD PREFIX [ctest options...]: CTest in BUILD, then its skips noted (note_ctest_skips).
# A passed test's output is kept whole, since a skip line may stand anywhere in it.
run_ctest() {
  local build=$1 prefix=$2
  shift 2
  ctest --test-dir "$build" --output-on-failure --test-output-size-passed 10000000 \
    --output-junit "$PWD/$build/ctest-results.xml" "$@"
  note_ctest_skips "$build/ctest-results.xml" "$prefix"
}

# Qt Test's skip line, "SKIP   : TClass::function(row) reason" (the row may hold spaces), for the two
# readers below: in awk, qt_skip(line) is true for such a line and sets skipped_function and
# skip_reason.
qt_skip_awk='
  function qt_skip(line) {
    if (!match(line, /^SKIP +: [A-Za-z0-9_]+::[A-Za-z0-9_]+\([^)]*\) /)) return 0
    skipped_function = substr(line, 1, RLENGTH - 1)
    sub(/^SKIP +: [A-Za-z0-9_]+::/, "", skipped_function)
    skip_reason = substr(line, RLENGTH + 1)
    return 1
  }'

# note_listed PREFIX: notes each "what<TAB>reason" line of its input, the what after PREFIX; a
# reason that begins with "by design: " as a skip by design (note_by_design).
note_listed() {
  local what reason
  while IFS=$'\t' read -r what reason; do
    case "$reason" in
      "by design: "*) note_by_design "$1$what" "${reason#by design: }" ;;
      *) note_skip "$1$what" "${reason:-no reason given}" ;;
    esac
  done
}

# note_ctest_skips JUNIT PREFIX: every skip in CTest's JUnit report (ctest --output-junit JUNIT): a
# test that CTest shows as not run, with the reason it gave (Qt Test's skip line, else its first
# line of output), and each QSKIP inside a test that ran.
note_ctest_skips() {
  note_listed "$2" < <(awk "$qt_skip_awk"'
    function unescape(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
      gsub(/&amp;/, "\\&", s)
      return s
    }
    function emit(what, reason) {
      gsub(/\t/, " ", what); gsub(/\t/, " ", reason)
      print what "\t" reason
    }
    function take(line) {
      line = unescape(line)
      if (qt_skip(line)) {
        if (!notrun) emit(name " " skipped_function, skip_reason)
        else if (qt == "") qt = skip_reason
      }
      else if (first == "" && line ~ /[^ \t]/) first = line
    }
    /<testcase / {
      match($0, /name="[^"]*"/); name = unescape(substr($0, RSTART + 6, RLENGTH - 7))
      notrun = /status="notrun"/; inside = 0; qt = ""; first = ""
      next
    }
    /<system-out>/ {
      inside = 1; line = $0; sub(/.*<system-out>/, "", line)
      if (line ~ /<\/system-out>/) { sub(/<\/system-out>.*/, "", line); inside = 0 }
      take(line); next
    }
    inside && /<\/system-out>/ { line = $0; sub(/<\/system-out>.*/, "", line); take(line); inside = 0; next }
    inside { take($0); next }
    /<\/testcase>/ && notrun { emit(name, qt != "" ? qt : first); notrun = 0 }
  ' "$1")
}

# note_qt_skips WHAT OUTPUT: each skip in a Qt Test program's OUTPUT (a file), with its reason. A Qt
# Test program exits 0 when it skips.
note_qt_skips() {
  note_listed "$1 " < <(awk "$qt_skip_awk"' qt_skip($0) { print skipped_function "\t" skip_reason }' "$2")
}

# report_skips: the list of what was left out, and under CI the verdict on it.
report_skips() {
  if [ -s "$QUORVEL_SKIPS.by-design" ]; then
    echo "Skipped by design, where a test has nothing to prove:"
    sed 's/^/  /' "$QUORVEL_SKIPS.by-design"
  fi
  if [ ! -s "$QUORVEL_SKIPS" ]; then
    if [ -s "$QUORVEL_SKIPS.by-design" ]; then
      echo "Nothing else was skipped: every other test and every step ran."
    else
      echo "Nothing was skipped: every test and every step ran."
    fi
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
