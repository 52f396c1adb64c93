#!/usr/bin/env bash
# Runs the real launcher on the test display and checks what a user would see: one window of
# 1300 × 820 titled "Vantrel" showing its own title bar over the first-run slides, independent second
# instances, the start-up lines, and a start-up that survives a broken audio stack.
set -euo pipefail
BUNDLE=$1
FAIL_SHIM=$2
OUT=$3
mkdir -p "$OUT"
WORK=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
export XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache" XDG_CONFIG_HOME="$WORK/config"
export NO_AT_BRIDGE=1

fail() { echo "FAIL: $*" >&2; exit 1; }

vantrel_windows() {
  # Top-level windows named exactly "Vantrel" that are mapped, with their geometry.
  xwininfo -root -children 2>/dev/null | grep -E '"Vantrel": \(' || true
}

wait_for_windows() {
  local want=$1
  for _ in $(seq 1 100); do
    local n
    n=$(vantrel_windows | grep -c . || true)
    if [ "$n" -ge "$want" ]; then return 0; fi
    sleep 0.2
  done
  return 1
}

# 1. First launch.
# A key is enough for the client to start; nothing here needs the backend to answer.
VANTREL_BACKEND_URL=http://127.0.0.1:9 VANTREL_BACKEND_KEY=smoke-test-key \
  "$BUNDLE/vantrel" >"$WORK/first.log" 2>"$WORK/first.err" &
pids+=($!)
wait_for_windows 1 || { cat "$WORK/first.log" "$WORK/first.err"; fail "no window titled Vantrel appeared"; }
sleep 1  # let the options and the first paint settle

line=$(vantrel_windows | head -n1)
geom=$(echo "$line" | grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' | head -n1)
size=${geom%%+*}
w=${size%x*}; h=${size#*x}
pos=${geom#*+}; x=${pos%+*}; y=${pos#*+}
# Without a compositor GTK keeps a thin frame of its own around a client-drawn window: the
# content is 1300 x 820 inside an even frame of at most 5 px.
fw=$(( (w - 1300) / 2 ))
{ [ $((w - 1300)) -eq $((h - 820)) ] && [ $fw -ge 0 ] && [ $fw -le 5 ] && [ $((fw * 2)) -eq $((w - 1300)) ]; } ||
  fail "window content is not 1300x820 ($line)"
dx=$(( x - (1400 - w) / 2 )); dy=$(( y - (900 - h) / 2 ))
{ [ ${dx#-} -le 1 ] && [ ${dy#-} -le 1 ]; } || fail "window is not centred ($line)"

# The window is centred on the 1400x900 screen (content at 50,40). With nobody signed in and a fresh
# preference file the splash hands over to the first-run slides within a moment, so what shows is
# the app's own title bar, dark in every theme with the white title at its left, over a slide: a
# dark picture that is not plain black.
page_shown() {
  import -window root "$OUT/startup.png"
  page=$(convert "$OUT/startup.png" -crop 200x100+1000+560 +repage -colorspace Gray -format '%[fx:mean]' info:)
  awk -v p="$page" 'BEGIN { exit !(p > 0.005) }'
}
for _ in $(seq 1 60); do page_shown && break; sleep 0.25; done
bar=$(convert "$OUT/startup.png" -crop 1000x28+200+45 +repage -colorspace Gray -format '%[fx:mean]' info:)
title=$(convert "$OUT/startup.png" -crop 70x18+62+50 +repage -colorspace Gray -format '%[fx:maxima]' info:)
awk -v b="$bar" 'BEGIN { exit !(b > 0.02 && b < 0.12) }' || fail "no dark title bar at the top (mean $bar)"
awk -v t="$title" 'BEGIN { exit !(t > 0.8) }' || fail "no white title in the title bar (max $title)"
awk -v p="$page" 'BEGIN { exit !(p > 0.005 && p < 0.25) }' || fail "no dark slide below the title bar (mean $page)"
grep -q '^\[SplashScreen\] Routing with status: AuthStatus.unauthenticated$' "$WORK/first.log" ||
  fail "the splash did not route a signed-out start"

expected=$'✅ Audio service configured for speech playback\n[Supabase] Initializing Supabase client...\n✅ Supabase connected successfully'
startup=$(grep -E '^(✅|❌|\[Supabase\])' "$WORK/first.log" | head -n 3)
[ "$startup" = "$expected" ] || { cat "$WORK/first.log"; fail "start-up lines missing or out of order"; }
if grep -q "^❌ " "$WORK/first.log"; then cat "$WORK/first.log"; fail "a start-up step failed"; fi

# 2. A second launch is an instance of its own, with its own window.
"$BUNDLE/vantrel" >"$WORK/second.log" 2>&1 &
pids+=($!)
wait_for_windows 2 || fail "second launch did not open its own window"
kill -0 "${pids[0]}" || fail "first instance ended when the second started"

for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
wait 2>/dev/null || true
pids=()

# 3. With GStreamer unable to start, start-up logs the failure and still reaches its first frame.
set +e
env -u VANTREL_BACKEND_KEY VANTREL_EXIT_AFTER_FIRST_FRAME=1 LD_PRELOAD="$FAIL_SHIM" timeout 30 "$BUNDLE/vantrel" >"$WORK/noaudio.log" 2>&1
rc=$?
set -e
[ $rc -eq 0 ] || { cat "$WORK/noaudio.log"; fail "launch without audio exited with $rc"; }
grep -qx "❌ Audio service initialization failed: GStreamer disabled by the test" "$WORK/noaudio.log" ||
  { cat "$WORK/noaudio.log"; fail "audio failure line missing"; }
grep -qx "\[Engine\] First frame painted" "$WORK/noaudio.log" || fail "no first frame without audio"
# That run had no backend key either: the failure is logged once and start-up goes on.
[ "$(grep -c '^❌ Supabase initialization failed: ' "$WORK/noaudio.log")" = 1 ] ||
  { cat "$WORK/noaudio.log"; fail "backend failure not logged exactly once"; }

echo "launcher smoke test passed (screenshot: $OUT/startup.png)"
