#!/usr/bin/env bash
# The digest end to end, signed in against a private local backend: a segment saved from the
# Segments tab and a story saved from the feed both show in My Digest under "Today"; Play All
# plays them back to back (through fakesink) and the media session follows it to the second
# story. Screenshots are kept as artefacts (the segments page, the digest, Play All playing).
#
# usage: digest_play_all.sh BUNDLE_DIR GATEWAY_BIN ARTEFACT_DIR
# The demo listener's session comes from the backend's password grant and is put where the app
# keeps it when no keyring answers ($XDG_DATA_HOME/vantrel/session.json), as after a sign-in.
set -euo pipefail
BUNDLE=$1
GATEWAY=$2
OUT=$(realpath -m "$3")
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
if [ -z "${VANTREL_DIGEST_E2E_BUS:-}" ]; then
  export VANTREL_DIGEST_E2E_BUS=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" bash "$0" "$@"
fi

mkdir -p "$OUT"
WORK=$(mktemp -d)
chmod 711 "$WORK"  # the backend's PostgreSQL runs as its own user and must reach its data dir
app_pid=""
backend_pid=""
cleanup() {
  { [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null; } || true
  if [ -n "$backend_pid" ]; then
    kill "$backend_pid" 2>/dev/null || true
    wait "$backend_pid" 2>/dev/null || true
  fi
  cp "$WORK/app.log" "$OUT/e2e-digest-play-all.log" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "---- app log (tail)" >&2
  tail -n 60 "$WORK/app.log" >&2 2>/dev/null || true
  exit 1
}
poll() {
  local until=$((SECONDS + $1))
  shift
  while [ $SECONDS -lt $until ]; do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.25
  done
  "$@" >/dev/null 2>&1
}
log_has() { grep -qE -- "$1" "$WORK/app.log"; }
find_widget() { /usr/bin/python3 "$HERE/a11y_find.py" "$@"; }
click() {
  local ext x y w h
  ext=$(find_widget "$@") || fail "no \"$2\" ($1) on screen to click"
  read -r x y w h <<<"$ext"
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  sleep 0.2
  xdotool click 1
}

# 1. A private backend and the demo listener's session.
VANTREL_GATEWAY_BIN="$GATEWAY" "$REPO/local_backend/run" --data-dir "$WORK/backend" --port auto \
  >"$WORK/backend.out" 2>"$WORK/backend.err" &
backend_pid=$!
poll 600 grep -q '^VANTREL_BACKEND_KEY=' "$WORK/backend.out" || fail "the local backend did not start"
VANTREL_BACKEND_URL=$(sed -n 's/^VANTREL_BACKEND_URL=//p' "$WORK/backend.out")
VANTREL_BACKEND_KEY=$(sed -n 's/^VANTREL_BACKEND_KEY=//p' "$WORK/backend.out")
export VANTREL_BACKEND_URL VANTREL_BACKEND_KEY
export XDG_DATA_HOME="$WORK/home/data" XDG_CACHE_HOME="$WORK/home/cache" XDG_CONFIG_HOME="$WORK/home/config"
mkdir -p "$XDG_DATA_HOME/vantrel" && chmod 700 "$XDG_DATA_HOME/vantrel"
VANTREL_DEMO_PASSWORD_FILE="$WORK/backend/secrets/demo_password" /usr/bin/python3 - <<'PY' ||
import json, os, urllib.request
url, key = os.environ["VANTREL_BACKEND_URL"], os.environ["VANTREL_BACKEND_KEY"]
password = open(os.environ["VANTREL_DEMO_PASSWORD_FILE"]).read().strip()
request = urllib.request.Request(
    url + "/auth/v1/token?grant_type=password",
    data=json.dumps({"email": "demo@vantrel.app", "password": password}).encode(),
    headers={"apikey": key, "Content-Type": "application/json"})
session = urllib.request.urlopen(request, timeout=30).read().decode()
path = os.path.join(os.environ["XDG_DATA_HOME"], "vantrel", "session.json")
fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
with os.fdopen(fd, "w") as f:
    json.dump({"session@" + url: session}, f)
PY
  fail "the password grant gave no session"

# The first-run slides were seen before (a returning listener): with the stored session the app
# goes straight to the signed-in desktop.
/usr/bin/python3 - <<'PY'
import json, os
path = os.path.join(os.environ["XDG_DATA_HOME"], "vantrel", "preferences.json")
prefs = {}
if os.path.exists(path):
    with open(path) as f:
        prefs = json.load(f)
prefs["onboarding_seen"] = True
fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
with os.fdopen(fd, "w") as f:
    json.dump(prefs, f)
PY

# 2. The app, signed in, audio going nowhere.
export VANTREL_AUDIO_SINK=fakesink
unset NO_AT_BRIDGE GTK_A11Y
"$BUNDLE/vantrel" >"$WORK/app.log" 2>&1 &
app_pid=$!
poll 120 log_has '^\[AppRepository\] get_user_feed returned [1-9][0-9]* rows' || fail "the feed was not loaded"
poll 60 find_widget any "My Curated Digest" || fail "My Digest does not show its header (signed in?)"
poll 60 find_widget label "Build Your Daily Broadcast" || fail "the empty digest shows no prompt"

# 3. A segment from the Segments tab.
click any "Segments"
poll 60 find_widget any "Daily Horoscope" || fail "the segments page shows no horoscope section"
sleep 1
import -window root "$OUT/e2e-segments-en.png"
# The left column is the first quarter of the window: its +Digest is a segment card's.
win_x=$(xdotool search --onlyvisible --name '^Vantrel$' getwindowgeometry --shell | sed -n 's/^X=//p' | head -n 1)
win_w=$(xdotool search --onlyvisible --name '^Vantrel$' getwindowgeometry --shell | sed -n 's/^WIDTH=//p' | head -n 1)
left_edge=$((win_x + win_w / 4))
click "push button" "+Digest" --max-x "$left_edge"
poll 30 find_widget "push button" "✓ Digest" --max-x "$left_edge" || fail "the segment was not added to the digest"

# 4. A story from the feed (My Digest has no +Digest of its own, so the first one is a feed card's).
click any "My Digest"
poll 30 find_widget any "My Curated Digest" || fail "My Digest did not come back"
click "push button" "+Digest"
poll 30 find_widget "push button" "Play All, 2 stories • back-to-back" || fail "the digest does not count two stories"
find_widget any "Today" >/dev/null || fail "the date pill does not read Today"
sleep 1
import -window root "$OUT/e2e-digest-en.png"

# 5. Play All: the first story plays, then the media session moves on to the second one.
status_is() { [ "$(playerctl -p vantrel status 2>/dev/null)" = "$1" ]; }
click "push button" "Play All, 2 stories • back-to-back"
poll 60 status_is Playing || fail "Play All did not start playing"
first=$(playerctl -p vantrel metadata title 2>/dev/null) || fail "the media session has no title"
[ -n "$first" ] || fail "the media session has an empty title"
import -window root "$OUT/e2e-digest-playing.png"
playerctl -p vantrel next || fail "the media session refuses Next in the digest queue"
title_moved() { t=$(playerctl -p vantrel metadata title 2>/dev/null) && [ -n "$t" ] && [ "$t" != "$first" ]; }
poll 60 title_moved || fail "the media session stays on '$first'"
poll 60 status_is Playing || fail "the second story does not play"
echo "digest queue: '$first' then '$(playerctl -p vantrel metadata title)'"
