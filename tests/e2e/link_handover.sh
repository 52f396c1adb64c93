#!/usr/bin/env bash
# A "vantrel:" link opened while the program runs goes to the running instance: the new launch
# ends within a second without a window, and the running instance logs the link (never its code).
# With nobody running, the launch starts normally with the link as its start-up link.
#
# Needs a display and a session bus of its own; re-runs itself under dbus-run-session and
# xvfb-run when they are missing.
set -euo pipefail
BUNDLE=$1
if [ -z "${VANTREL_HANDOVER_BUS:-}" ]; then
  export VANTREL_HANDOVER_BUS=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" bash "$0" "$@"
fi

WORK=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
export XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache" XDG_CONFIG_HOME="$WORK/config"
export NO_AT_BRIDGE=1
# Nothing here needs the backend to answer; a key lets the client and the OAuth listener start.
export VANTREL_BACKEND_URL=http://127.0.0.1:9 VANTREL_BACKEND_KEY=handover-test-key

fail() { echo "FAIL: $*" >&2; exit 1; }

window_count() {
  xwininfo -root -children 2>/dev/null | grep -cE '"(Vantrel|vantrel)": \(' || true
}

# wait_windows OP N: up to 30 s until the number of our windows satisfies "-OP N" (xwininfo can
# miss a window while another one is being mapped, so one look is not enough).
wait_windows() {
  for _ in $(seq 1 150); do
    test "$(window_count)" "-$1" "$2" && return 0
    sleep 0.2
  done
  return 1
}

wait_for() {  # wait_for FILE PATTERN: up to 20 s for a line with PATTERN
  for _ in $(seq 1 100); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}

CODE="e2e-secret-$RANDOM$RANDOM"

# 1. One instance running.
"$BUNDLE/vantrel" >"$WORK/first.log" 2>&1 &
pids+=($!)
wait_for "$WORK/first.log" "✅ Supabase connected successfully" ||
  { cat "$WORK/first.log"; fail "the first instance did not start"; }
wait_windows ge 1 || fail "the first instance shows no window"
sleep 0.5
windows_before=$(window_count)

# 2. A launch with the redirect link hands it over and ends at once.
start=$(date +%s%N)
timeout 10 "$BUNDLE/vantrel" "vantrel://login-callback?code=$CODE" >"$WORK/second.log" 2>&1 || {
  cat "$WORK/second.log"; fail "the second launch failed (exit $?)"; }
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "second launch ended after ${elapsed_ms} ms"
[ "$elapsed_ms" -lt 1000 ] || fail "the second launch took ${elapsed_ms} ms"
grep -q "Link handed over to the running instance" "$WORK/second.log" ||
  { cat "$WORK/second.log"; fail "the second launch did not hand the link over"; }
if grep -q "Supabase connected" "$WORK/second.log"; then fail "the second launch started the app"; fi
for _ in 1 2 3 4 5; do
  [ "$(window_count)" -le "$windows_before" ] || fail "the second launch opened a window"
  sleep 0.2
done

wait_for "$WORK/first.log" "[OAuth] incoming link: vantrel://login-callback" ||
  { cat "$WORK/first.log"; fail "the running instance did not log the incoming link"; }
if grep -q "$CODE" "$WORK/first.log" "$WORK/second.log"; then fail "the authorization code reached a log"; fi
kill -0 "${pids[0]}" || fail "the running instance ended"

# 3. With nobody running, the link starts an instance of its own that reads it at start-up.
kill "${pids[0]}"; wait "${pids[0]}" 2>/dev/null || true
pids=()
wait_windows eq 0 || fail "the first instance's window stayed after it ended"
"$BUNDLE/vantrel" "vantrel://login-callback?code=$CODE" >"$WORK/third.log" 2>&1 &
pids+=($!)
wait_for "$WORK/third.log" "[OAuth] incoming link: vantrel://login-callback" ||
  { cat "$WORK/third.log"; fail "a launch with nobody running did not read its start-up link"; }
wait_windows ge 1 || { cat "$WORK/third.log"; fail "a launch with nobody running shows no window"; }
if grep -q "$CODE" "$WORK/third.log"; then fail "the authorization code reached a log"; fi
echo "PASS"
