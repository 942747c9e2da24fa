#!/bin/sh
# Runs a test program where no real serial port can be reached, under the umockdev preload.
# ISOLATED_NO_UMOCKDEV=1 leaves the preload out, for programs that must not run under it (Wine).
#
# In a private mount namespace every real serial node of the COM table (/dev/ttyS*, ttyUSB*,
# ttyACM*, ttyAMA*, rfcomm*) is covered by an empty file: a mocked node the testbed lacks falls
# through to the real /dev, and on this kind of machine /dev/ttyS0 is the console. Without the
# right to build that namespace the program is not run at all (exit 77, a skip for CTest).
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 program [arguments...]" >&2
  exit 2
fi

if ! unshare --mount --propagation private true 2>/dev/null; then
  echo "run_isolated.sh: no private mount namespace here (needs root); not running $1" >&2
  exit 77
fi

exec unshare --mount --propagation private -- sh -eu -c '
  cover=$(mktemp)
  for node in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/ttyAMA* /dev/rfcomm*; do
    [ -e "$node" ] || continue
    if ! mount --bind "$cover" "$node"; then
      echo "run_isolated.sh: cannot cover $node; not running $1" >&2
      exit 77
    fi
  done
  rm -f "$cover"
  if [ -z "${ISOLATED_NO_UMOCKDEV:-}" ]; then
    LD_PRELOAD="libumockdev-preload.so.0${LD_PRELOAD:+:$LD_PRELOAD}"
    # A sanitized build would otherwise refuse to start with another library preloaded first.
    ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export LD_PRELOAD ASAN_OPTIONS
  fi
  exec "$@"
' run_isolated.sh "$@"
