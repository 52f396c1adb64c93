#!/usr/bin/env bash
# What the client costs while it sits idle: the real launcher against a private local backend with
# the demo content, signed in as the demo listener, on the feed with nothing playing. Once the
# feed has arrived and the screen has settled, the process's CPU time (user + system, from
# /proc/PID/stat) over a stretch of wall time, as a percentage of one core. Goal: at most 0.3 %
# over a minute.
#
# usage: bench/idle_cpu.sh [build dir (default build)] [seconds measured (default 60)]
# Needs the bundle and the gateway built (targets vantrel, vantrel_assets, vantrel_local_gateway).
# Runs itself under dbus-run-session and xvfb-run when no display or session bus is given.
#
# Measured on the shared 2-core build machine (Xvfb 1400x900, fakesink, load average 6-8):
#   before: 4.70 % over 60 s, 5.29 % over 40 s. perf record -g -p PID over 20 s: the main thread
#           alone, in gtk_widget_queue_draw_region, poll, the frame clock's update and paint, the
#           X connection's writes; the frame callbacks of every shimmer placeholder that ever
#           showed (26 in the feed's pictures, kept realized behind the loaded picture), the
#           curating dots behind the loaded feed and the radio card's live dot kept the window's
#           frame clock at the display's rate.
#   after the looping animations run only while on screen (mapped and inside the visible part of
#           their scrolled view): 5.5 % and 5.8 % over 40 s, all of it the live dot of the radio
#           card, which pulses on screen for as long as the card is shown: each of its 60 frames
#           a second repaints its corner of the window, about 0.9 ms of CPU a frame (perf
#           --call-graph dwarf: the window's draw down to the dot, 37 % of the samples; a
#           synchronous X round trip in gdk_x11_screen_supports_net_wm_hint at every frame, 12 %,
#           as Xvfb runs no window manager whose answer GDK could keep; the X connection's
#           writes). With every looping animation held still (a temporary switch, not in the
#           code) the same run gives 0.02 %: nothing else wakes the idle client (strace -c -f
#           over 20 s: not one system call).
#   after the live dot is stepped from the loop's timers (a repaint of the dot alone each time its
#           opacity has moved a tenth of its swing: 20 repaints a cycle of 1.8 s, about 11 a
#           second, instead of 60 frames a second): 4.89 % before and 1.17 % after over 60 s, one
#           run each of the same build setup (load average 8.1 and 5.9: other builds ran beside).
#           perf record --call-graph dwarf -F 999 over 20 s, samples sorted by where they sit:
#                                                before (60 frames/s)   after (11 repaints/s)
#             the widget tree's draw down to the dot     38 %                 29 %
#             the main loop's poll and bookkeeping        9 %                 25 %
#             the WM hint round trip (no WM on Xvfb)     12 %                  9 %
#             begin/end of the paint, its surface        10 %                  9 %
#             the step or frame callback, queue_draw      5 %                  8 %
#             the rest of the expose, other              26 %                 21 %
#           CPU per repaint stays about 1 ms (the dot sits 17 containers deep, each clipping and
#           drawing its background under the dot's square; strace -c: about 5 polls, one X write
#           and one GLib wake-up per repaint). So the goal of 0.3 % is not reached: at this cost
#           it would take 3 repaints a second, a visible blink, or a repaint that does not walk
#           the window's tree, and GTK 3 draws every repaint of the window from its top down (the
#           samples of the dot's repaints go through up to 17 nested gtk_container_propagate_draw).
#   after the live dot is repainted straight onto the X window (InPlaceRepaint: the pixels under
#           the dot kept from the window's last paint of it, checked to have nothing drawn over
#           them; each of the 11 levels of the pulse made once as a small pixmap on the X server
#           and copied into the window and into the scrolled view's pixel cache at each step):
#           0.90 % before and 0.42 % after over 60 s, the same machine an hour apart (load average
#           4.4 and 6.2; a first form that uploaded the square at every step: 0.52 %, load 2.8).
#           strace -f over 10 s, per step: before, 2 wake-ups, about 1 KiB to the X server and one
#           synchronous round trip (_NET_SUPPORTING_WM_CHECK, asked at every frame as Xvfb runs no
#           window manager); after, 1 wake-up, one write of 56 bytes, no reply and no event.
#           perf record --call-graph dwarf -F 999 -p PID over 20 s (share of samples under each;
#           the rows overlap where one calls the other):
#                                                       before (238 samples)   after (81 samples)
#             the widget tree's draw down to the dot            33 %                   -
#             gdk_x11_screen_supports_net_wm_hint (round trip)  16 %                   -
#             poll (the loop's wake-up, kernel side)            19 %                  40 %
#             the X connection's writes (XFlush)                 8 %                  17 %
#             the step (timer, stepDot; after: with XFlush)      6 %                  42 %
#           So the goal of 0.3 % is not reached: what is left is the cost of waking the loop 11
#           times a second in this virtual machine (about 0.35 ms of CPU per wake-up, most of it
#           in the kernel's poll); every look is drawn once and then only copied by the server.
set -euo pipefail
BUILD=$(realpath "${1:-build}")
MEASURE_SECONDS=${2:-60}
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -z "${VANTREL_IDLE_BENCH_BUS:-}" ]; then
  export VANTREL_IDLE_BENCH_BUS=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" bash "$0" "$BUILD" "$MEASURE_SECONDS"
fi

GATEWAY="$BUILD/bin/vantrel_local_gateway"
[ -x "$BUILD/bundle/vantrel" ] || { echo "no launcher in $BUILD/bundle: build vantrel first" >&2; exit 2; }
[ -x "$GATEWAY" ] || { echo "no gateway at $GATEWAY: build vantrel_local_gateway first" >&2; exit 2; }

WORK=$(mktemp -d)
chmod 711 "$WORK" # the backend's PostgreSQL runs as its own user and must reach its data dir
HERE="$REPO/tests/e2e" OUT="$WORK" APP_LOG="$WORK/app.log" E2E_NAME=idle_cpu
app_pid=""
backend_pid=""
cleanup() {
  { [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null; } || true
  if [ -n "$backend_pid" ]; then
    kill "$backend_pid" 2>/dev/null || true
    wait "$backend_pid" 2>/dev/null || true # it stops its database before it ends
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
# shellcheck source=tests/e2e/lib.sh
source "$HERE/lib.sh"

start_backend
export XDG_DATA_HOME="$WORK/home/data" XDG_CACHE_HOME="$WORK/home/cache" XDG_CONFIG_HOME="$WORK/home/config"
export VANTREL_AUDIO_SINK=fakesink NO_AT_BRIDGE=1 GTK_A11Y=none
returning_demo_listener
"$BUILD/bundle/vantrel" >"$APP_LOG" 2>&1 &
app_pid=$!

poll 120 log_has '^\[AppRepository\] get_user_feed returned [1-9][0-9]* rows' ||
  fail "the feed was not loaded"
# Pictures of the cards in view, the first paints and the start-up work after the first frame.
sleep 10
kill -0 "$app_pid" 2>/dev/null || fail "the app ended"

ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
now() { date +%s.%N; }
hz=$(getconf CLK_TCK)
cpu0=$(ticks) wall0=$(now)
sleep "$MEASURE_SECONDS"
cpu1=$(ticks) wall1=$(now)
kill -0 "$app_pid" 2>/dev/null || fail "the app ended during the measurement"
awk -v c0="$cpu0" -v c1="$cpu1" -v w0="$wall0" -v w1="$wall1" -v hz="$hz" 'BEGIN {
  printf "idle CPU: %.2f %% of one core over %.1f s (%.2f s of CPU); goal <= 0.3 %%\n",
    100 * (c1 - c0) / hz / (w1 - w0), w1 - w0, (c1 - c0) / hz }'
