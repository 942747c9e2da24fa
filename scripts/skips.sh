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

# What scripts/skips.py reads out of a report, each "what<TAB>reason" line noted with PREFIX before
# the what (note_listed).
skips_reader="$(dirname "${BASH_SOURCE[0]}")/skips.py"
note_read() {
  local kind=$1 report=$2 prefix=$3 listed
  listed=$("$skips_reader" "$kind" "$report") || return
  [ -z "$listed" ] || note_listed "$prefix" <<<"$listed"
}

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
# test that CTest shows as not run, and each QSKIP inside a test that ran.
note_ctest_skips() { note_read ctest "$1" "$2"; }

# note_qt_skips WHAT OUTPUT: each skip in a Qt Test program's OUTPUT (a file), with its reason.
note_qt_skips() { note_read qt "$2" "$1 "; }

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
