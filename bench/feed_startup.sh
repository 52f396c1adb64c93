#!/usr/bin/env bash
# Start to feed painted: the real launcher against a private local backend with the demo content,
# signed in as the returning demo listener, from exec until the process has ended right after the
# first frame that shows feed cards (VANTREL_EXIT_AFTER_FEED_PAINTED=1). Beside it, in the same
# run and timed the same way, the floor: a bare gtkmm window that quits after its first frame, as
# GTK starts it and without OpenGL (as the launcher starts).
# Goal: median at most 0.45 s.
#
# usage: bench/feed_startup.sh [build dir (default build)] [runs (default 10)]
# Needs the bundle, the gateway and bench_minimal_window built (targets vantrel, vantrel_assets,
# vantrel_local_gateway, bench_minimal_window). Runs itself under dbus-run-session and xvfb-run.
set -euo pipefail
BUILD=$(realpath "${1:-build}")
RUNS=${2:-10}
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -z "${VANTREL_FEED_STARTUP_BENCH_BUS:-}" ]; then
  export VANTREL_FEED_STARTUP_BENCH_BUS=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" bash "$0" "$BUILD" "$RUNS"
fi

GATEWAY="$BUILD/bin/vantrel_local_gateway"
FLOOR="$BUILD/bin/bench_minimal_window"
[ -x "$BUILD/bundle/vantrel" ] || { echo "no launcher in $BUILD/bundle: build vantrel first" >&2; exit 2; }
[ -x "$GATEWAY" ] || { echo "no gateway at $GATEWAY: build vantrel_local_gateway first" >&2; exit 2; }
[ -x "$FLOOR" ] || { echo "no $FLOOR: build bench_minimal_window first" >&2; exit 2; }

WORK=$(mktemp -d)
chmod 711 "$WORK" # the backend's PostgreSQL runs as its own user and must reach its data dir
HERE="$REPO/tests/e2e" OUT="$WORK" APP_LOG="$WORK/app.log" E2E_NAME=feed_startup
backend_pid=""
cleanup() {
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

# seconds PROGRAM [ENV...]: wall time from exec to the end of the process; fails unless status 0.
seconds() {
  local program=$1 start end
  shift
  start=$(date +%s%N)
  env "$@" "$program" >"$APP_LOG" 2>&1 || { cat "$APP_LOG" >&2; fail "$program ended with $?"; }
  end=$(date +%s%N)
  echo $(((end - start) / 1000)) # microseconds
}

# One start of each first, not counted: it fills the fresh cache folder (GStreamer's plug-in
# registry, fonts) that a returning user already has.
seconds "$FLOOR" >/dev/null
seconds "$BUILD/bundle/vantrel" VANTREL_EXIT_AFTER_FEED_PAINTED=1 >/dev/null
app_times=() floor_times=() nogl_times=() ui_cpu=()
for _ in $(seq 1 "$RUNS"); do
  floor_times+=("$(seconds "$FLOOR")")
  nogl_times+=("$(seconds "$FLOOR" GDK_GL=disable)")
  app_times+=("$(seconds "$BUILD/bundle/vantrel" VANTREL_EXIT_AFTER_FEED_PAINTED=1)")
  log_has '^\[Feed\] First cards painted' || { cat "$APP_LOG" >&2; fail "the app ended without painting feed cards"; }
  # The UI thread's CPU time to that frame, in microseconds: a busy machine moves it far less
  # than the wall time.
  ui_cpu+=("$(sed -n 's/^\[Bench\] ui_thread_cpu_ms=\([0-9.]*\).*/\1/p' "$APP_LOG" | awk '{ printf "%d", $1 * 1000 }')")
done

# median TIMES...: the median, in microseconds.
median() {
  printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { print NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}
# summary NAME TIMES...: median, mean and spread of one series, in ms.
summary() {
  local name=$1
  shift
  printf '%s\n' "$@" | sort -n | awk -v name="$name" -v median="$(median "$@")" '
    { t[NR] = $1 / 1000; sum += t[NR] }
    END {
      printf "%s: median %.0f ms, mean %.0f ms, min %.0f ms, max %.0f ms over %d runs\n",
             name, median / 1000, sum / NR, t[1], t[NR], NR
    }'
}
uptime
summary "bare gtkmm window, exec to first frame" "${floor_times[@]}"
summary "bare gtkmm window without OpenGL (GDK_GL=disable, as the launcher starts)" "${nogl_times[@]}"
summary "vantrel, exec to feed cards painted (goal: median <= 450 ms)" "${app_times[@]}"
summary "vantrel, UI-thread CPU to that frame" "${ui_cpu[@]}"
awk -v a="$(median "${app_times[@]}")" -v f="$(median "${floor_times[@]}")" \
  'BEGIN { if (f > 0) printf "ratio of the medians: %.2f x the bare window\n", a / f }'
