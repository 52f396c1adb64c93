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

APP_LOG="$WORK/app.log"
E2E_NAME=digest
# shellcheck source=tests/e2e/lib.sh
source "$HERE/lib.sh"

# 1. A private backend and the demo listener's session.
start_backend
export XDG_DATA_HOME="$WORK/home/data" XDG_CACHE_HOME="$WORK/home/cache" XDG_CONFIG_HOME="$WORK/home/config"
returning_demo_listener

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
