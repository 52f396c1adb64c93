#!/usr/bin/env bash
# An orderly stop while a story plays, checked with AddressSanitizer: a build of the client made
# with -DVANTREL_SANITIZE=address runs against a private local backend, the signed-in demo
# listener's first card plays its narration, and the window's own close button quits in the middle
# of it. The process must end by itself with status 0, with no use after free or other invalid
# access anywhere, and no leak reported whose allocation our code made (what GTK, GStreamer or
# fontconfig allocate for themselves and keep until exit is theirs).
#
# usage: asan_play_exit.sh ASAN_BUNDLE_DIR GATEWAY_BIN ARTEFACT_DIR
# Needs a display and a session bus of its own; re-runs itself under dbus-run-session and
# xvfb-run when they are missing.
set -euo pipefail
BUNDLE=$1
# shellcheck disable=SC2034  # GATEWAY and REPO are read by lib.sh's start_backend
GATEWAY=$2
OUT=$3
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
if [ -z "${VANTREL_ASAN_EXIT_BUS:-}" ]; then
  export VANTREL_ASAN_EXIT_BUS=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" bash "$0" "$@"
fi

mkdir -p "$OUT"
rm -f "$OUT"/e2e-asan-*
WORK=$(mktemp -d)
chmod 711 "$WORK"  # the backend's PostgreSQL runs as its own user and must reach its data dir
APP_LOG="$WORK/app.log"
E2E_NAME=asan
app_pid=""
backend_pid=""
# shellcheck source=tests/e2e/lib.sh
source "$HERE/lib.sh"
cleanup() {
  if [ -n "$app_pid" ]; then kill -9 "$app_pid" 2>/dev/null || true; fi
  stop_backend
  cp "$APP_LOG" "$OUT/e2e-asan-app.log" 2>/dev/null || true
  for f in "$WORK"/asan.*; do [ -f "$f" ] && cp "$f" "$OUT/e2e-asan-report.log"; done
  rm -rf "$WORK"
}
trap cleanup EXIT

[ -x "$BUNDLE/vantrel" ] || fail "no instrumented client in $BUNDLE"
start_backend
export XDG_DATA_HOME="$WORK/home/data" XDG_CACHE_HOME="$WORK/home/cache" XDG_CONFIG_HOME="$WORK/home/config"
returning_demo_listener
export VANTREL_AUDIO_SINK=fakesink
unset NO_AT_BRIDGE GTK_A11Y
# Reports go to a file of their own; an invalid access stops the process at once with status 42.
# Leaks are sorted out below, so they do not change the status. Allocation stacks are unwound in
# full (the system's libraries keep no frame pointers) and named by the symboliser, so that each
# frame carries its source file.
ASAN_SYMBOLIZER_PATH=$(command -v /usr/lib/llvm-16/bin/llvm-symbolizer llvm-symbolizer | head -n 1) ||
  fail "no llvm-symbolizer to name the frames of a report"
export ASAN_SYMBOLIZER_PATH
export ASAN_OPTIONS="detect_leaks=1:exitcode=42:log_path=$WORK/asan:abort_on_error=0:detect_odr_violation=0:fast_unwind_on_malloc=0:malloc_context_size=40"
export LSAN_OPTIONS="exitcode=0:max_leaks=500"
"$BUNDLE/vantrel" >"$APP_LOG" 2>&1 &
app_pid=$!

poll 180 log_has '^\[AppRepository\] get_user_feed returned [1-9][0-9]* rows' || fail "the feed never loaded"
poll 60 find_widget "push button" "Listen" || fail "no card with a Listen button on screen"
sleep 1
click "push button" "Listen"
poll 60 log_has '^\[Playback\] start lang=en remote=http' || fail "no playback started for the card"
poll 60 log_has '^\[VoicePlayer\] state=playing' || fail "the voice player never played"
sleep 2
import -window root "$OUT/e2e-asan-playing.png"

# The title bar's close button, at its right end, while the narration plays.
wX=0 wY=0 wWIDTH=0 wHEIGHT=0
window_geometry
[ "$wWIDTH" -gt 0 ] || fail "no client window"
xdotool mousemove $((wX + wWIDTH - 24)) $((wY + 17))
sleep 0.3
xdotool click 1
status=0
for _ in $(seq 1 240); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.25
done
kill -0 "$app_pid" 2>/dev/null && fail "the client was still running a minute after its close button"
wait "$app_pid" || status=$?
app_pid=""

report=$(cat "$WORK"/asan.* 2>/dev/null || true)
if grep -q 'ERROR: AddressSanitizer' <<<"$report"; then
  printf '%s\n' "$report" >&2
  fail "AddressSanitizer found an invalid memory access"
fi
[ "$status" -eq 0 ] || { printf '%s\n' "$report" >&2; fail "the client exited with status $status"; }
ours=$(leaks_of_ours "$REPO" <<<"$report")
[ -z "$ours" ] || { printf '%s\n' "$report" >&2; fail "leaks of memory our code allocated: $ours"; }
leaks=$(grep -c '^Direct leak of' <<<"$report" || true)
echo "asan exit while playing: status 0, no invalid access, $leaks direct leak(s), none of them ours"
