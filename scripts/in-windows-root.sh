#!/bin/sh
# Runs a command where the tool for Windows is built: Qt for Windows and the tool take Debian 13's
# MinGW-w64 and Qt's host tools from Debian 13's qt6-base, on any machine. On Debian 13 the command
# runs here; elsewhere in the Debian 13 root (scripts/in-debian-root.sh), which sees this tree and
# the cache at the same paths, so that what it prints and leaves holds outside as well.
#   scripts/in-windows-root.sh COMMAND [ARGS...]
# Exits with the command's status (77 where the root cannot be entered here, saying why).
set -eu
suite=trixie
# The scripts that must run there (build-qt-windows.sh, windows.sh) come through here themselves
# unless this is set.
export QUORVEL_WINDOWS_ROOT=1
if [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = "$suite" ]; then
  exec "$@"
fi
exec "$(dirname "$0")/in-debian-root.sh" "$suite" "$@"
