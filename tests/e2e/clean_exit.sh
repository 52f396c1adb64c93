#!/usr/bin/env bash
# An orderly stop, checked with valgrind: the client runs under memcheck against a private local
# backend, the signed-in demo listener's desktop loads the feed, digest, segments and originals,
# and the window's own close button quits. The process must end by itself with status 0, with no
# invalid read, write or free anywhere, and no block definitely lost that our libraries allocated.
# Playing is left to feed_listen, which quits the same way while a story plays: this valgrind
# stops at an instruction (rdtscp) of a library a GStreamer decoder loads. The accessibility bridge
# stays off here (its object cache trips over itself at valgrind's pace), so the close button is
# clicked where the title bar puts it, and each step is checked in the app's log.
#
# usage: clean_exit.sh BUNDLE_DIR GATEWAY_BIN ARTEFACT_DIR
# Needs a display and a session bus of its own; re-runs itself under dbus-run-session and
# xvfb-run when they are missing.
set -euo pipefail
BUNDLE=$1
# shellcheck disable=SC2034  # GATEWAY and REPO are read by lib.sh's start_backend
GATEWAY=$2
OUT=$3
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck disable=SC2034
REPO="$(cd "$HERE/../.." && pwd)"
if [ -z "${VANTREL_CLEAN_EXIT_BUS:-}" ]; then
  export VANTREL_CLEAN_EXIT_BUS=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" bash "$0" "$@"
fi

mkdir -p "$OUT"
rm -f "$OUT"/e2e-clean-exit-*
WORK=$(mktemp -d)
chmod 711 "$WORK"  # the backend's PostgreSQL runs as its own user and must reach its data dir
APP_LOG="$WORK/app.log"
E2E_NAME=clean-exit
app_pid=""
backend_pid=""
# shellcheck source=tests/e2e/lib.sh
source "$HERE/lib.sh"
cleanup() {
  if [ -n "$app_pid" ]; then kill -9 "$app_pid" 2>/dev/null || true; fi
  stop_backend
  cp "$APP_LOG" "$OUT/e2e-clean-exit-app.log" 2>/dev/null || true
  cp "$WORK/memcheck.log" "$OUT/e2e-clean-exit-memcheck.log" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

start_backend

export XDG_DATA_HOME="$WORK/home/data" XDG_CACHE_HOME="$WORK/home/cache" XDG_CONFIG_HOME="$WORK/home/config"
returning_demo_listener
export VANTREL_AUDIO_SINK=fakesink NO_AT_BRIDGE=1
# This valgrind cannot read the DWARF 5 our compiler writes: it runs a copy of the bundle without
# debug sections, which keeps the symbol tables the stacks are named from.
mkdir -p "$WORK/bundle/lib"
objcopy --strip-debug "$BUNDLE/vantrel" "$WORK/bundle/vantrel"
for lib in "$BUNDLE"/lib/*.so; do objcopy --strip-debug "$lib" "$WORK/bundle/lib/${lib##*/}"; done
ln -s "$BUNDLE/data" "$WORK/bundle/data"
# GLib's slice allocator hides frees from valgrind; plain malloc shows them.
G_SLICE=always-malloc G_DEBUG=gc-friendly \
  valgrind --tool=memcheck --error-exitcode=42 --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=none --num-callers=30 --suppressions="$HERE/valgrind.supp" \
  --log-file="$WORK/memcheck.log" "$WORK/bundle/vantrel" >"$APP_LOG" 2>&1 &
app_pid=$!

# Slow under valgrind: everything waits longer than in the other runs.
poll 300 log_has '^\[AppRepository\] get_user_feed returned [1-9][0-9]* rows' || fail "the feed never loaded"
wX=0 wY=0 wWIDTH=0 wHEIGHT=0
window_geometry
[ "$wWIDTH" -gt 0 ] || fail "no client window"
# Everything the desktop loads at start has arrived.
poll 120 log_has '^\[OriginalsBloc\] Emitting' || fail "the originals never loaded"
# The feed asked for while the splash gave way is the one the desktop shows: one request.
feed_requests=$(grep -c '^\[Supabase\] RPC get_user_feed' "$APP_LOG" || true)
[ "$feed_requests" -eq 1 ] || fail "the feed was requested $feed_requests times at start"
sleep 5
import -window root "$OUT/e2e-clean-exit-desktop.png"

# The title bar's close button, at its right end.
xdotool mousemove $((wX + wWIDTH - 24)) $((wY + 17))
sleep 0.3
xdotool click 1
status=0
for _ in $(seq 1 480); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.25
done
if kill -0 "$app_pid" 2>/dev/null; then
  fail "the client was still running two minutes after its close button"
fi
wait "$app_pid" || status=$?
app_pid=""

summary=$(grep -E 'ERROR SUMMARY' "$WORK/memcheck.log" | tail -n 1)
echo "memcheck: $summary"
[ "$status" -ne 42 ] || { cat "$WORK/memcheck.log" >&2; fail "memcheck found invalid memory use ($summary)"; }
[ "$status" -eq 0 ] || fail "the client exited with status $status"
# Loss records of blocks our own code allocated: the first frame past the allocator is in the
# launcher or one of our libraries. What GTK, GStreamer or fontconfig allocate for themselves and
# keep until exit is theirs.
ours=$(awk '
  /definitely lost in loss record/ { rec = $0; decided = 0; next }
  rec == "" || decided { next }
  /^==[0-9]+== +(at|by) / {
    if ($0 ~ /: (malloc|calloc|realloc|memalign|posix_memalign|operator new|g_malloc0?|g_realloc|g_try_malloc0?|g_memdup2?|g_strdup|g_strndup|g_slice_alloc0?)[ (\[]/) next
    if ($0 ~ /libvantrel|\/vantrel\)/) print rec
    decided = 1; next
  }
  /^==[0-9]+== $/ { rec = "" }' "$WORK/memcheck.log")
[ -z "$ours" ] || { cat "$WORK/memcheck.log" >&2; fail "blocks allocated by our code were lost: $ours"; }
echo "clean exit: status 0, $summary"
