#!/usr/bin/env bash
# The first command for a newcomer: installs what is missing, builds, and starts the tool next to
# the simulated servo controller, which sits on a mocked USB serial adapter (/dev/ttyUSB0, COM33).
# No hardware is needed, and no real serial port can be reached: the adapter is mocked with
# umockdev, and the tool runs in a private mount namespace where every real serial node is covered.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ]; then
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo "demo.sh: this is a Wayland session without an X display (DISPLAY is not set);" >&2
    echo "the tool's window needs X11, which Xwayland provides: enable Xwayland, or see below." >&2
  else
    echo "demo.sh: there is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set)," >&2
    echo "so the tool's window has nowhere to go." >&2
  fi
  cat >&2 <<'EOF'
Ways to get one:
  - run it from a terminal in a desktop session:  sudo scripts/demo.sh
  - over SSH with X forwarding:                    ssh -X user@host, then sudo scripts/demo.sh
  - on a virtual display, looked at through screenshots:
      sudo xvfb-run -n 99 -f /tmp/demo.xauth -s '-screen 0 800x600x24' scripts/demo.sh &
      # once the window is up (a first run installs and builds before):
      sudo env DISPLAY=:99 XAUTHORITY=/tmp/demo.xauth import -window root demo.png
EOF
  exit 1
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "demo.sh: needs root for its private mount namespace (and to install packages):" >&2
  echo "run it as root, or with sudo:  sudo scripts/demo.sh" >&2
  exit 1
fi

# sudo keeps DISPLAY and XAUTHORITY; a session that keeps its cookie in the default place
# names no XAUTHORITY, and root would look for it in its own home.
if [ -z "${XAUTHORITY:-}" ] && [ -n "${SUDO_USER:-}" ]; then
  user_home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
  if [ -n "$user_home" ] && [ -r "$user_home/.Xauthority" ]; then
    export XAUTHORITY="$user_home/.Xauthority"
  fi
fi

scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build

echo "Starting the tool on the simulated servo controller. Choose COM33 and press \"Verbinden\";"
echo "close the window to end the demo."
exec tests/run_isolated.sh build/sim/quorvel_demo
