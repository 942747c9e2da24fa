#!/usr/bin/python3
"""Reads the skips out of a test run's report for the test command's list of them (scripts/skips.sh),
and prints each as "what<TAB>reason", one a line:

  skips.py ctest JUNIT     CTest's JUnit report (ctest --output-junit): each test CTest shows as not
                           run, with its reason (Qt Test's skip line, else the first line it wrote),
                           and each QSKIP inside a test that ran, as "test function(row)"
  skips.py qt OUTPUT       a Qt Test program's output, which exits 0 when it skips: each QSKIP, as
                           "function(row)"

A report that cannot be read fails, naming it: its skips would otherwise go unlisted.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

# Qt Test's skip line, "SKIP   : TClass::function(row) reason"; the row may hold spaces.
QT_SKIP = re.compile(r"SKIP +: [A-Za-z0-9_]+::([A-Za-z0-9_]+\([^)]*\)) (.*)")


def qt_skips(lines):
    for line in lines:
        match = QT_SKIP.match(line)
        if match:
            yield match.group(1), match.group(2)


def ctest_skips(report):
    for case in ElementTree.parse(report).iter("testcase"):
        name = case.get("name", "")
        lines = (case.findtext("system-out") or "").splitlines()
        skips = list(qt_skips(lines))
        if case.get("status") == "notrun":
            said = next((line for line in lines if line.strip() and not QT_SKIP.match(line)), "")
            yield name, skips[0][1] if skips else said
        else:
            for function, reason in skips:
                yield f"{name} {function}", reason


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("ctest", "qt"):
        sys.exit(__doc__)
    kind, report = sys.argv[1:]
    try:
        if kind == "ctest":
            found = list(ctest_skips(report))
        else:
            with open(report, encoding="utf-8", errors="replace") as output:
                found = list(qt_skips(output.read().splitlines()))
    except (OSError, ElementTree.ParseError) as error:
        sys.exit(f"skips.py: cannot read {report}: {error}")
    sys.stdout.reconfigure(encoding="utf-8")
    for what, reason in found:
        print(what.replace("\t", " ") + "\t" + reason.replace("\t", " "))


main()
