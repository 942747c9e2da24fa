#!/bin/sh
# Runs a test program where no real serial port can be reached, under the umockdev preload, whose
# testbed takes the place of a running udev daemon. ISOLATED_NO_UMOCKDEV=1 leaves both out, for
# programs that must not run under the preload (Wine). ISOLATED_NETWORK=1 gives the program a network
# namespace of its own, in which it holds CAP_NET_ADMIN: a test that binds a netlink multicast group
# needs that right, which a user has over no other network namespace.
#
# In a private mount namespace every real serial node (/dev/tty followed by a letter: ttyS*,
# ttyUSB*, ttyCH343USB*, ttymxc*, ...; and rfcomm*) is covered by an empty file: a mocked node the
# testbed lacks falls through to the real /dev, and on this kind of machine /dev/ttyS0 is the console.
#
# Root makes that namespace directly. Anyone else makes it inside an unprivileged user namespace,
# which grants no rights outside it; the program then runs under the user's own ids again, as the
# user who started it. Where neither is allowed, or a mount or namespace it needs cannot be made, the
# program is not run at all and the reason is said (exit 77, a skip for CTest).
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 program [arguments...]" >&2
  exit 2
fi

# Run inside the namespace: $1 is the command that hands the program back to the user (empty for
# root), the rest is the program and its arguments.
cover_and_run='
  as_user=$1
  shift
  # A mount that cannot be made here leaves the program unrun, as a skip with its reason.
  isolate() {
    if ! "$@"; then
      echo "run_isolated.sh: cannot $* here; not running $program" >&2
      exit 77
    fi
  }
  program=$1
  if [ -n "$as_user" ] && ! $as_user true; then
    echo "run_isolated.sh: cannot $as_user here; not running $program" >&2
    exit 77
  fi
  cover=$(mktemp)
  for node in /dev/tty[!0-9]* /dev/rfcomm*; do
    [ -e "$node" ] || continue
    isolate mount --bind "$cover" "$node"
  done
  rm -f "$cover"
  if [ -z "${ISOLATED_NO_UMOCKDEV:-}" ]; then
    # The testbed announces its devices as a running udev daemon does. Where none runs (a container),
    # its control socket is shown in here alone, so that the tool follows the announcements: /run
    # gets an overlay whose upper layer lives as long as the namespace, and the file systems mounted
    # below /run go back on top of it, as an overlay shows only the files of the one below.
    if [ ! -e /run/udev/control ]; then
      below_run=
      while read -r _ _ _ _ mountpoint _; do
        case "$mountpoint" in /run/*) below_run="$below_run $mountpoint" ;; esac
      done </proc/self/mountinfo
      layers=$(mktemp -d)
      isolate mount -t tmpfs tmpfs "$layers"
      mkdir "$layers/run" "$layers/upper" "$layers/work"
      isolate mount --rbind /run "$layers/run"
      isolate mount -t overlay overlay -o "lowerdir=/run,upperdir=$layers/upper,workdir=$layers/work" /run
      rebound=/nothing-yet
      for mountpoint in $below_run; do
        case "$mountpoint" in "$rebound"/*) continue ;; esac
        isolate mount --rbind "$layers/run/${mountpoint#/run/}" "$mountpoint"
        rebound=$mountpoint
      done
      mkdir -p /run/udev
      : >/run/udev/control
      isolate umount --lazy "$layers"
      rmdir "$layers"
    fi
    LD_PRELOAD="libumockdev-preload.so.0${LD_PRELOAD:+:$LD_PRELOAD}"
    # A sanitized build would otherwise refuse to start with another library preloaded first.
    ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export LD_PRELOAD ASAN_OPTIONS
  fi
  exec $as_user "$@"
'

if [ -n "${ISOLATED_NETWORK:-}" ]; then
  network=--net
  # The user's own namespace owns the network namespace, and the program keeps its rights there.
  network_as_user="--net --keep-caps"
else
  network=
  network_as_user=
fi
if unshare --mount --propagation private $network true 2>/dev/null; then
  exec unshare --mount --propagation private $network -- sh -eu -c "$cover_and_run" run_isolated.sh "" "$@"
fi
if unshare --user --map-root-user --mount --propagation private true 2>/dev/null; then
  # The mounts need the namespace's root; the nested namespace maps the user's own ids back.
  exec unshare --user --map-root-user --mount --propagation private -- sh -eu -c "$cover_and_run" run_isolated.sh \
    "unshare --map-user=$(id -u) --map-group=$(id -g) $network_as_user --" "$@"
fi
echo "run_isolated.sh: cannot make a private mount namespace here, so $1 is not run." >&2
echo "It needs root or unprivileged user namespaces: 'sysctl user.max_user_namespaces' above 0, and on" >&2
echo "Debian kernels 'sysctl kernel.unprivileged_userns_clone' at 1 where that setting exists." >&2
exit 77
