#!/usr/bin/env bash
# The test command's count of skips (scripts/skips.sh, read by scripts/skips.py) on CTest's JUnit
# report, as CTest writes it and as the same XML laid out otherwise: a test not run, a QSKIP inside a
# test function of a passed program (a data row's name with spaces), a skip by design; a report that
# cannot be read; and the verdict by hand and under CI.
set -euo pipefail
. "$(dirname "$0")/../scripts/skips.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QUORVEL_SKIPS=$work/skips

cat >"$work/junit.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="x" tests="4" failures="0" disabled="0" skipped="2" hostname="" time="0" timestamp="" >
	<testcase name="tst_whole" classname="tst_whole" time="0.1" status="notrun">
		<skipped message="Regular Expression"/>
		<system-out>********* Start testing of TWhole *********
SKIP   : TWhole::initTestCase() needs libumockdev-preload (run through tests/run_isolated.sh)
   Loc: [tst_whole.cpp(10)]
</system-out>
	</testcase>
	<testcase name="tst_code" classname="tst_code" time="0.1" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>run_isolated.sh: cannot mount -t tmpfs tmpfs /tmp/x here; not running tst_code
</system-out>
	</testcase>
	<testcase name="tst_wine_zip" classname="tst_wine_zip" time="9" status="run">
		<system-out>PASS   : TWine::captionsFitTheirButtons(Default-Einstellung 0212)
SKIP   : TWine::drawing(at 150 %) the glyphs &lt;none&gt; &amp; no OCR
   Loc: [tst_wine_e2e.cpp(400)]
SKIP   : TWine::uninstallLeavesNothingBehind() by design: the portable folder has no uninstaller
Totals: 9 passed, 0 failed, 2 skipped, 0 blacklisted, 9000ms
</system-out>
	</testcase>
	<testcase name="tst_frame" classname="tst_frame" time="0.1" status="run">
		<system-out>PASS   : TFrame::encodes()
</system-out>
	</testcase>
</testsuite>
XML

# The same report with no line breaks between its elements, a test's attributes in another order
# and the text of its output in a CDATA section: the same XML to a parser.
python3 - "$work/junit.xml" "$work/relaid.xml" <<'PYTHON'
import re, sys
xml = open(sys.argv[1]).read()
xml = re.sub(r">\s+<", "><", xml)
xml = xml.replace('<testcase name="tst_code" classname="tst_code" time="0.1" status="notrun">',
                  '<testcase status="notrun" time="0.1" classname="tst_code" name="tst_code">')
xml = xml.replace("<system-out>run_isolated.sh: cannot mount", "<system-out><![CDATA[run_isolated.sh: cannot mount")
xml = xml.replace("not running tst_code\n</system-out>", "not running tst_code\n]]></system-out>")
open(sys.argv[2], "w").write(xml)
PYTHON

failures=0
expect() {  # FILE EXPECTED
  local got
  got=$(cat "$1" 2>/dev/null || true)
  if [ "$got" != "$2" ]; then
    printf 'FAIL: %s is\n%s\nexpected\n%s\n' "${1##*/}" "$got" "$2"
    failures=$((failures + 1))
  fi
}
for report in junit.xml relaid.xml; do
  rm -f "$QUORVEL_SKIPS" "$QUORVEL_SKIPS.by-design"
  note_ctest_skips "$work/$report" "CTest: " 2>/dev/null
  expect "$QUORVEL_SKIPS" "CTest: tst_whole: needs libumockdev-preload (run through tests/run_isolated.sh)
CTest: tst_code: run_isolated.sh: cannot mount -t tmpfs tmpfs /tmp/x here; not running tst_code
CTest: tst_wine_zip drawing(at 150 %): the glyphs <none> & no OCR"
  expect "$QUORVEL_SKIPS.by-design" "CTest: tst_wine_zip uninstallLeavesNothingBehind(): the portable folder has no uninstaller"
done

# A report cut short (CTest stopped while writing it) fails the count rather than listing fewer skips.
head -c 400 "$work/junit.xml" >"$work/cut.xml"
if (note_ctest_skips "$work/cut.xml" "CTest: ") 2>/dev/null; then
  echo "FAIL: a report cut short was taken as read"
  failures=$((failures + 1))
fi

# A Qt Test program's own output, as check-package.sh reads the installed tool's run: it exits 0.
printf '%s\n' 'PASS   : TEndToEndTest::initTestCase()' \
  'SKIP   : TEndToEndTest::windowCarriesTheToolsIcon() no window manager' '   Loc: [tst_e2e.cpp(1)]' >"$work/run.log"
: >"$QUORVEL_SKIPS"
note_qt_skips "installed run:" "$work/run.log" 2>/dev/null
expect "$QUORVEL_SKIPS" "installed run: windowCarriesTheToolsIcon(): no window manager"

# By hand a skip leaves the run passing; under CI it fails it, a skip by design alone does not.
for case in "false skips 0" "true skips 1" "true by-design-only 0"; do
  read -r ci what status <<<"$case"
  [ "$what" = by-design-only ] && : >"$QUORVEL_SKIPS"
  got=0
  CI=$ci report_skips >/dev/null 2>&1 || got=$?
  if [ "$got" != "$status" ]; then
    echo "FAIL: CI=$ci with $what: report_skips gave $got, expected $status"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "PASS: every skip counted, by design apart"
exit "$((failures > 0))"
