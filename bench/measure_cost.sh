#!/usr/bin/env bash
# What the tool costs, next to the floor: a Qt 6 Widgets window built the same way that shows one label.
#   start-up: from the process's start to its window shown (and, for the tool, to the first
#             angle drawn after "Verbinden" is clicked at once), the mean of RUNS starts: /proc
#             counts in 10 ms steps, and the mean of many starts evens the steps out;
#   memory:   VmRSS after POLL_SECONDS of polling the simulated controller (the label window idles);
#   CPU:      utime + stime over those POLL_SECONDS, as a share of one core;
#   instructions: from the process's start to the request that maps its window, counted by
#             valgrind's callgrind (--dump-before=xcb_map_window). Unlike the clock, the count does
#             not depend on what else the machine is doing.
# Both programs run the same way: on their own Xvfb, under quorvel_demo's mocked ttyUSB0 (COM33),
# inside run_isolated.sh's namespace, so the umockdev preload is part of both figures, and each is
# started once untimed first. The instructions are counted without the mocked device tree, so that
# the tool lists the machine's own tty devices, as it does where it is used; every real serial node
# stays covered by run_isolated.sh. The label window has the tool's client size; like the tool, it
# draws text, so both load fontconfig, FreeType, HarfBuzz and a font.
#
# Usage, as root, after a build:  bench/measure_cost.sh [build-dir]     (default: build)
# PROFILES=dir keeps the two callgrind profiles there, for callgrind_annotate.
# Only public tools: Xvfb, xdotool, ImageMagick's import, valgrind, /proc.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != "--inside" ]; then
  build=$(realpath "${1:-$top/build}")
  for program in Quorvel_Tool1 bench/label_qt_window sim/quorvel_demo; do
    [ -x "$build/$program" ] || { echo "measure_cost.sh: $build/$program is missing; build first" >&2; exit 1; }
  done
  command -v valgrind >/dev/null || { echo "measure_cost.sh: valgrind is missing (apt-get install valgrind)" >&2; exit 1; }
  exec "$top/tests/run_isolated.sh" "$0" --inside "$build"
fi

build=$2
[ -z "${PROFILES:-}" ] || mkdir -p "$PROFILES"
runs=${RUNS:-20}
poll_seconds=${POLL_SECONDS:-60}
tick=$(getconf CLK_TCK)
# The preload belongs to the host of the mocked device, which hands it on to the program it starts;
# the measuring helpers stay outside.
preload=$LD_PRELOAD
unset LD_PRELOAD

work=$(mktemp -d)
xvfb=""
host=""
counter=""
cleanup() {
  [ -n "$host" ] && kill "$host" 2>/dev/null && wait "$host" 2>/dev/null
  [ -n "$counter" ] && kill "$counter" 2>/dev/null && wait "$counter" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "measure_cost.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
runtime_dir="$work/runtime"
mkdir -m 700 "$runtime_dir"
export XDG_RUNTIME_DIR="$runtime_dir"

now() { cut -d' ' -f1 /proc/uptime; }
# Field n (as proc(5) counts) of /proc/<pid>/stat; the name in brackets may hold spaces.
stat_field() { sed 's/.*) //' "/proc/$1/stat" | cut -d' ' -f$(($2 - 2)); }
started_at() { awk -v t="$(stat_field "$1" 22)" -v hz="$tick" 'BEGIN { printf "%.2f", t / hz }'; }
cpu_ticks() { echo $(($(stat_field "$1" 14) + $(stat_field "$1" 15))); }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
ms_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%d\n", (b - a) * 1000 + 0.5 }'; }
mean() { awk '{ s += $1 } END { printf "%d", s / NR + 0.5 }'; }

# Starts a program under the mocked adapter; sets pid and window.
start() {
  : >"$work/host.out"
  LD_PRELOAD=$preload "$build/sim/quorvel_demo" "$1" >"$work/host.out" 2>"$work/host.err" &
  host=$!
  pid=""
  for _ in $(seq 1000); do
    pid=$(sed -n 's/.* runs as PID \([0-9]*\);.*/\1/p' "$work/host.out")
    [ -n "$pid" ] && break
    sleep 0.005
  done
  [ -n "$pid" ] || { echo "measure_cost.sh: $1 did not start" >&2; exit 1; }
  window=""
  for _ in $(seq 4000); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1) && [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.002
  done
  shown_at=$(now)
  [ -n "$window" ] || { echo "measure_cost.sh: no window from $1" >&2; cat "$work/host.err" >&2; exit 1; }
}

stop() {
  kill "$host" 2>/dev/null || true
  wait "$host" 2>/dev/null || true
  host=""
}

# The lime line of angle 80 in Bild (x 260 at Bild's top 81, between the bars).
angle_drawn() { import -window "$window" -crop 1x1+260+116 -depth 8 txt:- 2>/dev/null | grep -q '(0,255,0)'; }

connect_and_wait_for_angle() {
  xdotool mousemove --window "$window" 168 23 click 1
  for _ in $(seq 1000); do
    angle_drawn && { drawn_at=$(now); return 0; }
  done
  echo "measure_cost.sh: no angle drawn" >&2
  exit 1
}

# One untimed start of each first, so that neither is timed reading its files from disk.
start "$build/bench/label_qt_window"
stop
start "$build/Quorvel_Tool1"
connect_and_wait_for_angle
stop

: >"$work/floor.shown"
: >"$work/tool.shown"
: >"$work/tool.angle"
for _ in $(seq "$runs"); do
  start "$build/bench/label_qt_window"
  ms_between "$(started_at "$pid")" "$shown_at" >>"$work/floor.shown"
  stop

  start "$build/Quorvel_Tool1"
  begun=$(started_at "$pid")
  ms_between "$begun" "$shown_at" >>"$work/tool.shown"
  connect_and_wait_for_angle
  ms_between "$begun" "$drawn_at" >>"$work/tool.angle"
  stop
done

# A minute of each: the tool polling its controller, the label window idle.
steady() {
  local t0 c0
  sleep 2
  t0=$(now)
  c0=$(cpu_ticks "$pid")
  sleep "$poll_seconds"
  cpu_share=$(awk -v c="$(($(cpu_ticks "$pid") - c0))" -v hz="$tick" -v t0="$t0" -v t1="$(now)" \
    'BEGIN { printf "%.3f", c * 100 / (hz * (t1 - t0)) }')
  rss=$(rss_kb "$pid")
}
start "$build/bench/label_qt_window"
steady
floor_rss=$rss floor_cpu=$cpu_share
stop
start "$build/Quorvel_Tool1"
connect_and_wait_for_angle
steady
angle_drawn || { echo "measure_cost.sh: the angle vanished while polling" >&2; exit 1; }
tool_rss=$rss tool_cpu=$cpu_share
stop

# Instructions to the map, for a program run directly on the display (no mocked devices).
instructions_to_map() {
  local out="$work/callgrind.$(basename "$1")"
  valgrind --tool=callgrind --dump-before=xcb_map_window --callgrind-out-file="$out" "$1" 2>"$work/valgrind.log" &
  counter=$!
  for _ in $(seq 1200); do
    grep -q '^totals:' "$out.1" 2>/dev/null && break
    sleep 0.1
  done
  kill "$counter" 2>/dev/null || true
  wait "$counter" 2>/dev/null || true
  counter=""
  instructions=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$out.1" 2>/dev/null)
  [ -n "$instructions" ] || { echo "measure_cost.sh: no window mapped by $1 under callgrind" >&2; exit 1; }
  [ -z "${PROFILES:-}" ] || cp "$out.1" "$PROFILES/$(basename "$1").callgrind"
}
instructions_to_map "$build/bench/label_qt_window"
floor_instructions=$instructions
instructions_to_map "$build/Quorvel_Tool1"
tool_instructions=$instructions

floor_shown=$(mean <"$work/floor.shown")
tool_shown=$(mean <"$work/tool.shown")
tool_angle=$(mean <"$work/tool.angle")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
millions() { awk -v n="$1" 'BEGIN { printf "%.1f", n / 1000000 }'; }

printf '%-34s %14s %14s %7s %8s\n' "" "Qt label window" "Quorvel_Tool1" "ratio" "aim"
printf '%-34s %11s ms %11s ms %7s %8s\n' "start -> window shown (mean)" "$floor_shown" "$tool_shown" \
  "$(ratio "$tool_shown" "$floor_shown")" "<= 1.25"
printf '%-34s %14s %11s ms %7s %8s\n' "start -> first angle drawn (mean)" "-" "$tool_angle" "" ""
printf '%-34s %12s M %12s M %7s %8s\n' "instructions, start -> map" "$(millions "$floor_instructions")" \
  "$(millions "$tool_instructions")" "$(ratio "$tool_instructions" "$floor_instructions")" "<= 1.05"
printf '%-34s %11s MB %11s MB %7s %8s\n' "VmRSS after ${poll_seconds} s" "$(mb "$floor_rss")" "$(mb "$tool_rss")" \
  "$(ratio "$tool_rss" "$floor_rss")" "<= 1.15"
printf '%-34s %12s %% %12s %% %7s %8s\n' "CPU over ${poll_seconds} s, share of one core" "$floor_cpu" "$tool_cpu" "" "< 0.2 %"
echo "($runs starts each; the angle is looked for with import, about 20 ms a look; the tool polls every 250 ms;"
echo " the times move with the machine's load, the instruction counts do not)"
