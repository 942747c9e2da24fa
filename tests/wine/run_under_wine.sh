#!/bin/sh
# Runs a Windows test program under Wine, beside the simulated servo controller on a pseudo-terminal
# that a fresh Wine prefix knows as COM33 (from the registry's serial device map and the spooler).
#
#   run_isolated.sh run_under_wine.sh WINE_PEER PROGRAM.exe [ARGUMENTS...]   (ISOLATED_NO_UMOCKDEV=1)
#
# A PROGRAM that is not an .exe is a Linux test driver: it runs as it is, in the prepared prefix
# (WINEPREFIX and the rest set), and starts the Windows programs it drives with wine itself.
#
# The prefix sees Windows' font set, not this machine's: Wine's replacements of Windows' core fonts
# (fonts-wine, among them "MS Sans Serif" as a raster face), the Liberation faces standing in for
# Arial, Courier New and Times New Roman, whose metrics they have, and no fontconfig font at all.
# WINE_FONT_SET=wine leaves the Liberation faces out: Wine's fonts alone, as on a PC that has no
# face of the design's metrics but the tool's own. WINE_LOGPIXELS sets the display's resolution
# (96, the default, is 100 %; 120, 144 and 192 are 125 %, 150 % and 200 %).
#
# Wine's mount manager maps COM1 to /dev/ttyS0, the console on some machines: this runs only where
# run_isolated.sh has covered every real serial node, and stops wineserver before that ends.
set -eu

if [ $# -lt 2 ]; then
  echo "usage: $0 WINE_PEER PROGRAM.exe|DRIVER [ARGUMENTS...]" >&2
  exit 2
fi
peer=$1
shift

for node in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/ttyAMA* /dev/rfcomm*; do
  if [ -c "$node" ]; then
    echo "run_under_wine.sh: $node is a real device here; run me under run_isolated.sh" >&2
    exit 77
  fi
done

# Without a Wine that runs (not installed, or broken) nothing can be proven here: a skip, with why.
for program in wine wineserver; do
  if ! version=$($program --version 2>&1); then
    echo "run_under_wine.sh: $program does not run here (${version:-no output}); $1 is not run" >&2
    exit 77
  fi
done

tmp=$(mktemp -d)
WINEPREFIX="$tmp/prefix"
# No debug output (unless asked for), no Mono or Gecko installer, no desktop menu entries, no window.
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
unset DISPLAY WAYLAND_DISPLAY

stop_wineserver() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}
trap 'stop_wineserver; rm -rf "$tmp"' EXIT

# A fontconfig with no folders: Wine finds no font of this machine.
mkdir "$tmp/fontconfig"
printf '<?xml version="1.0"?>\n<fontconfig><cachedir>%s</cachedir></fontconfig>\n' "$tmp/fontconfig" >"$tmp/fonts.conf"
FONTCONFIG_FILE="$tmp/fonts.conf"
export FONTCONFIG_FILE
logpixels=${WINE_LOGPIXELS:-96}

wineboot -i >"$tmp/wineboot.log" 2>&1 || { cat "$tmp/wineboot.log" >&2; exit 1; }

windows_fonts="$WINEPREFIX/drive_c/windows/Fonts"
for face in /usr/share/wine/fonts/*; do
  [ -e "$face" ] || { echo "run_under_wine.sh: Wine's fonts are missing (apt-get install fonts-wine)" >&2; exit 77; }
  cp "$face" "$windows_fonts/"
done
if [ "${WINE_FONT_SET:-windows}" != wine ]; then
  cp /usr/share/fonts/truetype/liberation2/*.ttf "$windows_fonts/" ||
    { echo "run_under_wine.sh: the Liberation faces are missing (apt-get install fonts-liberation2)" >&2; exit 77; }
fi

# COM33 is the link the peer points at the terminal; the mount manager lists it in the serial device
# map when it starts. The spooler lists it beside its own ports.
cat >"$tmp/ports.reg" <<REG
REGEDIT4

[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]
"COM33"="$tmp/com33"

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Ports]
"COM33:"=""

; A Windows PC has Arial, Courier New and Times New Roman; these faces have their metrics, so that
; texts take the room they take there.
[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]
"Arial"="Liberation Sans"
"Courier New"="Liberation Mono"
"Times New Roman"="Liberation Serif"

; The display's resolution, where Windows keeps it for the user and for the machine.
[HKEY_CURRENT_USER\\Control Panel\\Desktop]
"LogPixels"=dword:$(printf %08x "$logpixels")

[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts]
"LogPixels"=dword:$(printf %08x "$logpixels")
REG
wine regedit /S "$tmp/ports.reg" >/dev/null 2>&1
# The mount manager reads the ports only as wineserver starts.
stop_wineserver

case "$1" in
  *.exe) set -- wine "$@" ;;
esac
status=0
"$peer" "$tmp/com33" "$@" || status=$?
exit "$status"
