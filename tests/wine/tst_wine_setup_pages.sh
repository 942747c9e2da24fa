#!/bin/sh
# The setup as a user clicks through it, in a fresh prefix on an X server of the test's own: every
# page is read from the screen by OCR (tesseract, German), as the window tests read the tool's, and
# must be German, with no page of CPack's (a licence placeholder) and no English button, and so must
# the question a second run asks, whether the installed version is to be removed first. Before
# that, what Explorer shows of the setup file: its version resource and the manifest that makes it
# draw itself at the screen's resolution.
#
#   run_isolated.sh run_under_wine.sh WINE_PEER tst_wine_setup_pages.sh FOLDER   (ISOLATED_NO_UMOCKDEV=1)
#
# FOLDER is the build folder of scripts/windows.sh, with the setup.
set -eu
setup=$(echo "$(realpath "$1")"/Quorvel_Tool1-*-win64-setup.exe)
[ -f "$setup" ] || { echo "tst_wine_setup_pages: no setup in $1 (scripts/windows.sh makes it); not run"; exit 77; }
for program in Xvfb xdotool import convert tesseract; do
  command -v "$program" >/dev/null ||
    { echo "tst_wine_setup_pages: $program is not installed (apt-get install xvfb xdotool imagemagick tesseract-ocr-deu); not run"; exit 77; }
done

work=$(mktemp -d)
xvfb=
setup_pid=
cleanup() {
  [ -z "$setup_pid" ] || kill "$setup_pid" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM
failed=0
fail() { echo "tst_wine_setup_pages: FAIL: $*"; failed=1; }

# The version resource: each value as a UTF-16 string after its key, as Windows stores them.
python3 - "$setup" <<'PYTHON' || failed=1
import re, sys
data = open(sys.argv[1], "rb").read()
expected = {"ProductName": "Schlüsselsperren-Servo-Konfiguration", "CompanyName": "Quorvel",
            "FileVersion": "1.0", "ProductVersion": "1.0",
            "FileDescription": "Installation von Schlüsselsperren-Servo-Konfiguration",
            "LegalCopyright": "© 2026 die Autoren von Quorvel_Tool1"}
for key, value in expected.items():
    pattern = re.escape(key.encode("utf-16-le")) + b"\0\0(?:\0\0)?" + re.escape(value.encode("utf-16-le")) + b"\0\0"
    if not re.search(pattern, data):
        print(f"tst_wine_setup_pages: FAIL: the version resource has no {key} \"{value}\"")
        sys.exit(1)
if not re.search(rb"<dpiAware[^>]*>\s*true\s*</dpiAware>", data):
    print("tst_wine_setup_pages: FAIL: the setup's manifest does not declare it DPI-aware")
    sys.exit(1)
print("tst_wine_setup_pages: the version resource names the product, and the manifest is DPI-aware")
PYTHON

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
tries=0
until [ -s "$work/display" ]; do
  tries=$((tries + 1))
  [ "$tries" -lt 600 ] || { cat "$work/xvfb.log"; echo "tst_wine_setup_pages: FAIL: Xvfb did not start"; exit 1; }
  sleep 0.1
done
DISPLAY=:$(cat "$work/display")
export DISPLAY

wine "$setup" >"$work/setup.log" 2>&1 &
setup_pid=$!

# The setup's window, by its caption, once it shows.
window=
page() {
  [ -n "$window" ] || window=$(xdotool search --onlyvisible --name 'Servo-Konfiguration' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] || return 1
  import -window "$window" "$work/page.png" 2>/dev/null || return 1
  convert "$work/page.png" -resize 200% "$work/large.png"
  LC_ALL=C.UTF-8 tesseract "$work/large.png" stdout -l deu --psm 3 2>/dev/null | tr '\n' ' '
}
# Reads the window until it shows the next page with all of its words: Wine draws at its own pace,
# and OCR sees a page only once it is drawn whole. Then no English word may be on it.
pages=0
shows_all() {
  for word in "$@"; do
    case $text in *"$word"*) ;; *) return 1 ;; esac
  done
}
# A page that may show on the way is taken on as it shows (passing).
passing=
english_words="CPack icense Next Cancel Welcome Click Nullsoft Browse Finish"
wait_for() {
  tries=0
  until text=$(page || true) && shows_all "$@"; do
    case $text in *"${passing:-"$1"}"*) [ -z "$passing" ] || xdotool key --window "$window" Return ;; esac
    tries=$((tries + 1))
    # The pages after it cannot show either.
    [ "$tries" -lt 300 ] || { fail "no page showed $*; the last read: $text"; exit 1; }
    sleep 0.2
  done
  pages=$((pages + 1))
  echo "tst_wine_setup_pages: page $pages: $text"
  for english in $english_words; do
    case $text in *"$english"*) fail "page $pages shows \"$english\"" ;; esac
  done
}

# Each page, and the key that takes it on: Enter presses its default button. The words asked for are
# those OCR reads alike in every run: not the bold default button's caption ("Instalieren"), nor
# the large titles ("Willkormmen").
wait_for Assistent "Weiter" "Abbrechen"
xdotool key --window "$window" Return
wait_for Zielverzeichnis "Durchsuchen" "Abbrechen"
xdotool key --window "$window" Return
# The vendor at the foot of the pages, in place of NSIS's name and version.
wait_for Startmenü-Ordner "Verknüpfungen" "Abbrechen" "Quorvel"
xdotool key --window "$window" Return
# The files' page goes on to the last by itself once they are in, or waits there for "Weiter".
passing=vollständig
wait_for "Computer installiert" "Fertigstellen"
xdotool key --window "$window" Return
wait "$setup_pid" || fail "the setup ended with $?"
setup_pid=
[ -f "$WINEPREFIX/drive_c/Program Files/Quorvel_Tool1/Quorvel_Tool1.exe" ] || fail "the setup installed no Quorvel_Tool1.exe"

# Started again, it asks whether the installed version is to be removed first; Escape declines. The
# question's buttons are Windows' own, in the language of Windows (of this prefix: English).
window=
passing=
english_words="CPack Nullsoft already uninstall"
wine "$setup" >>"$work/setup.log" 2>&1 &
setup_pid=$!
wait_for "bereits installiert" "alte Version"
xdotool key --window "$window" Escape
wait "$setup_pid" || true
setup_pid=

[ "$failed" -eq 0 ] || exit 1
echo "tst_wine_setup_pages: every page of the setup is German, none is CPack's"
