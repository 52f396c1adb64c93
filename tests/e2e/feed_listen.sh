#!/usr/bin/env bash
# The whole client against a private local backend, driven like a user would: the desktop screen
# reaches the feed, a click on a card's "Listen" plays the narration (through fakesink), the dock
# and the media session show the story's title while the position moves on, and the language
# toggle switches the screen to Ukrainian, then Spanish, reloading the feed each time. Screenshots
# are kept as artefacts (desktop in English, the reader with a regular article and with an
# original, a story playing, desktop in Ukrainian and Spanish, the full player opened from the
# dock).
#
# usage: feed_listen.sh BUNDLE_DIR GATEWAY_BIN ARTEFACT_DIR
# Needs a display and a session bus of its own; re-runs itself under dbus-run-session and
# xvfb-run when they are missing. Widgets are found through the accessibility bus and clicked
# with xdotool at the position it reports.
set -euo pipefail
BUNDLE=$1
GATEWAY=$2
OUT=$3
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
if [ -z "${VANTREL_FEED_LISTEN_BUS:-}" ]; then
  export VANTREL_FEED_LISTEN_BUS=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" bash "$0" "$@"
fi

mkdir -p "$OUT"
rm -f "$OUT"/e2e-reader-en.png "$OUT"/e2e-reader-original-en.png "$OUT"/e2e-reader-uk-light.png "$OUT"/e2e-desktop-en.png "$OUT"/e2e-playing-en.png "$OUT"/e2e-desktop-uk.png "$OUT"/e2e-desktop-es.png "$OUT"/e2e-feed-listen.log
WORK=$(mktemp -d)
chmod 711 "$WORK"  # the backend's PostgreSQL runs as its own user and must reach its data dir
app_pid=""
backend_pid=""
cleanup() {
  { [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null; } || true
  if [ -n "$backend_pid" ]; then
    kill "$backend_pid" 2>/dev/null || true
    wait "$backend_pid" 2>/dev/null || true  # it stops its database before it ends
  fi
  cp "$WORK/app.log" "$OUT/e2e-feed-listen.log" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

APP_LOG="$WORK/app.log"
E2E_NAME=feed
# shellcheck source=tests/e2e/lib.sh
source "$HERE/lib.sh"

# 1. A private backend with the demo content.
# The first start on a fresh machine generates the narration; later starts reuse it.
start_backend

# 2. The launcher, with a home of its own and audio going nowhere.
export XDG_DATA_HOME="$WORK/home/data" XDG_CACHE_HOME="$WORK/home/cache" XDG_CONFIG_HOME="$WORK/home/config"
export VANTREL_AUDIO_SINK=fakesink
# The test finds the widgets through the accessibility bus, which the test runner turns off.
unset NO_AT_BRIDGE GTK_A11Y
"$BUNDLE/vantrel" >"$WORK/app.log" 2>&1 &
app_pid=$!

# A first run: the slides, then "Explore without an account" and the guest set-up.
source "$HERE/first_run_guest.sh"
pass_first_run_as_guest

poll 120 log_has '^\[AppRepository\] get_user_feed returned [1-9][0-9]* rows \(lang=en' ||
  fail "the feed was not loaded in English"
poll 60 find_widget "push button" "Listen" || fail "no card with a Listen button on screen"
# The dock is the band from a little above its language toggle down; before anything plays it
# shows the idle title, and nothing has started playing on its own.
uk=$(find_widget any "UK") || fail "no language toggle in the dock"
dock_top=$(($(echo "$uk" | cut -d' ' -f2) - 60))
find_widget "push button" "Vantrel" --min-y "$dock_top" >/dev/null || fail "the dock does not show its idle title"
log_has '^\[Playback\] start' && fail "playback started before anything was clicked"
# Texts on screen in English and what replaces them in Ukrainian and then Spanish.
# (The reader's empty "Read" shows only until an article is opened, so it is checked here alone.)
find_widget any "Read" >/dev/null || fail "the reader does not invite the listener to read"
TEXTS='Listen|Слухати|Escuchar
News Feed|Стрічка новин|Noticias
VTL Originals|Оригінали VTL|VTL Originals
My Digest|Мій дайджест|Mi Digest
Segments|Сегменти|Segmentos'
while IFS='|' read -r en uk es; do
  find_widget any "$en" >/dev/null || fail "\"$en\" is not on screen in English"
done <<<"$TEXTS"
sleep 1  # images and the first paint of the cards settle
import -window root "$OUT/e2e-desktop-en.png"

# 2b. The reader: a click on a card's text opens the article in the right column, with its
# headline, its link to the full story, and after ten seconds a read mark in the preference file.
# Then the originals tab lists the originals, and a selected one shows its sources.
# click_card_above ROLE NAME: clicks the card text 70 px above the first such button.
click_card_above() {
  local ext x y w h
  ext=$(find_widget "$1" "$2" --max-x "$reader_x") || fail "no \"$2\" in the lists to click above"
  read -r x y w h <<<"$ext"
  xdotool mousemove $((x + w / 2)) $((y - 70))
  sleep 0.2
  xdotool click 1
}
wX=0 wY=0 wWIDTH=0 wHEIGHT=0
window_geometry
reader_x=$((wX + wWIDTH * 55 / 100))
click_card_above "push button" "Listen"
poll 15 find_widget heading "*" --min-x "$reader_x" || fail "no headline in the reader after a click on a card"
headline=$(find_widget heading "*" --min-x "$reader_x" --print-name)
find_widget label "$headline" --max-x "$reader_x" >/dev/null ||
  fail "the reader's headline '$headline' is not the title of a card in the feed"
# The link closes the article: scroll the reader down to it with the mouse wheel.
xdotool mousemove $((wX + wWIDTH * 77 / 100)) $((wY + wHEIGHT / 2))
scroll_to_link() {
  for _ in $(seq 1 10); do xdotool click 5; done
  find_widget "push button" "Read full story at *" --min-x "$reader_x"
}
poll 20 scroll_to_link || fail "the reader shows no link to the full story"
sleep 1
import -window root "$OUT/e2e-reader-en.png"
read_marked() {
  /usr/bin/python3 -c 'import json, sys; sys.exit(0 if json.load(open(sys.argv[1])).get("article_read_ids") else 1)' \
    "$XDG_DATA_HOME/vantrel/preferences.json"
}
sleep 9
poll 10 read_marked || fail "the article was not marked read after ten seconds in the reader"

click any "VTL Originals"
# The tabs cross-fade: until that ends the feed's cards are still on screen.
sleep 1
poll 30 find_widget "push button" "Listen" --max-x "$reader_x" || fail "the originals tab lists no originals"
click_card_above "push button" "Listen"
# The sources close the article: scroll the reader down to them.
poll 15 find_widget heading "*" --min-x "$reader_x" || fail "the selected original did not open in the reader"
xdotool mousemove $((wX + wWIDTH * 77 / 100)) $((wY + wHEIGHT / 2))
scroll_to_sources() {
  for _ in $(seq 1 10); do xdotool click 5; done
  find_widget heading "Sources" --min-x "$reader_x"
}
poll 20 scroll_to_sources || fail "the selected original shows no sources"
find_widget label "Vantrel Original" --min-x "$reader_x" >/dev/null ||
  fail "the reader does not name the original as a Vantrel Original"
sleep 1
import -window root "$OUT/e2e-reader-original-en.png"
click any "News Feed"
poll 15 find_widget "push button" "Listen" --max-x "$reader_x" || fail "the news feed did not come back"

# 3. Listen on the first card.
click "push button" "Listen"
poll 60 log_has '^\[Playback\] start lang=en remote=http' || fail "no playback started for the card"
poll 60 log_has '^\[VoicePlayer\] state=playing' || fail "the voice player never played"
poll 30 find_widget "push button" "Playing" || fail "the card does not show it is playing"
# The narration comes with the intro clip and the music bed under it.
poll 30 log_has '^\[RadioBed\] intro ' || fail "no intro clip before the narration"
poll 30 log_has '^\[RadioBed\] bgm ' || fail "no music bed under the narration"
log_has '^\[(RadioBed|Playback)\] .*failed' && fail "part of the playback failed"

# The media session reports the story's title; the dock shows the same title.
mpris_title() { playerctl -p vantrel metadata title 2>/dev/null; }
title_is_story() { t=$(mpris_title) && [ -n "$t" ] && [ "$t" != "Vantrel" ]; }
poll 30 title_is_story || fail "the media session reports no story title (got '$(mpris_title || true)')"
title=$(mpris_title)
poll 15 find_widget "push button" "$title" --min-y "$dock_top" ||
  fail "the dock does not show the title '$title'"
find_widget "push button" "Vantrel" --min-y "$dock_top" >/dev/null && fail "the dock still shows its idle title"

# The narration moves on: the reported position grows.
p1=$(playerctl -p vantrel position 2>/dev/null || echo 0)
position_past() { p=$(playerctl -p vantrel position 2>/dev/null) && awk -v a="$p" -v b="$1" 'BEGIN { exit !(a > b + 0.5) }'; }
poll 30 position_past "$p1" || fail "the playback position stays at $p1"
[ "$(playerctl -p vantrel status 2>/dev/null)" = "Playing" ] || fail "the media session is not Playing"
import -window root "$OUT/e2e-playing-en.png"

# 4. The language toggle: every text switches and the feed reloads in Ukrainian.
click any "UK"
poll 60 log_has '^\[AppRepository\] get_user_feed returned [1-9][0-9]* rows \(lang=uk' ||
  fail "the feed was not reloaded in Ukrainian"
while IFS='|' read -r en uk es; do
  poll 30 find_widget any "$uk" || fail "\"$uk\" is not on screen after the switch to Ukrainian"
  find_widget any "$en" >/dev/null && fail "\"$en\" is still on screen in Ukrainian"
done <<<"$TEXTS"
sleep 1
import -window root "$OUT/e2e-desktop-uk.png"

# 5. And on to Spanish.
click any "ES"
poll 60 log_has '^\[AppRepository\] get_user_feed returned [1-9][0-9]* rows \(lang=es' ||
  fail "the feed was not reloaded in Spanish"
while IFS='|' read -r en uk es; do
  poll 30 find_widget any "$es" || fail "\"$es\" is not on screen after the switch to Spanish"
  find_widget any "$uk" >/dev/null && fail "\"$uk\" is still on screen in Spanish"
done <<<"$TEXTS"
sleep 1
import -window root "$OUT/e2e-desktop-es.png"

# 6. The settings panel's appearance tile switches to the light theme; Escape closes the panel.
pixel_at_left_column() {
  local wX=0 wY=0 wWIDTH=0 wHEIGHT=0
  eval "$(xdotool search --onlyvisible --name '^Vantrel$' getwindowgeometry --shell | head -n 5 |
    sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=\([0-9-]*\)$/w\1=\2/p')"
  import -window root -crop "1x1+$((wX + 40))+$((wY + wHEIGHT / 2))" txt:- | tail -n 1 |
    grep -oE '#[0-9A-Fa-f]{6}' | head -n 1
}
[ "$(pixel_at_left_column)" = "#000000" ] || fail "the dark page is not black ($(pixel_at_left_column))"
click "push button" "Ajustes"
# The row reads as its title and value ("Apariencia: Oscuro").
poll 30 find_widget any "Apariencia*" || fail "the settings panel did not open"
click any "Apariencia*"
sleep 0.5
xdotool key Escape
# The light page is #F8F9FA; allow a step of rounding in the renderer.
light_page() {
  local c
  c=$(pixel_at_left_column) || return 1
  [ -n "$c" ] || return 1
  for i in 1 3 5; do [ $((16#${c:$i:2})) -ge 240 ] || return 1; done
}
poll 30 light_page || fail "the page did not turn light (got $(pixel_at_left_column))"
find_widget any "Apariencia*" >/dev/null && fail "the settings panel is still open after Escape"
sleep 1
import -window root "$OUT/e2e-desktop-es-light.png"

# 7. The keyboard: Space pauses and resumes, Ctrl+? lists the shortcuts in the current language.
# The language switches cut the first story, so a Spanish one is started first.
status_is() { [ "$(playerctl -p vantrel status 2>/dev/null)" = "$1" ]; }
click "push button" "Escuchar"
poll 60 status_is Playing || fail "the Spanish story did not start"
xdotool key space
poll 15 status_is Paused || fail "Space did not pause the story"
xdotool key space
poll 15 status_is Playing || fail "Space did not resume the story"
xdotool key ctrl+question
shortcuts_open() { xdotool search --onlyvisible --name '^Atajos de teclado$' >/dev/null; }
poll 15 shortcuts_open || fail "Ctrl+? did not open the shortcuts window"
sleep 1
import -window root "$OUT/e2e-shortcuts-es.png"
xdotool key Escape
shortcuts_closed() { ! shortcuts_open; }
poll 15 shortcuts_closed || fail "Escape did not close the shortcuts window"

# 8. The light theme in Ukrainian with a story playing, and in English.
uk_loads() { grep -cE '^\[AppRepository\] get_user_feed returned [1-9][0-9]* rows \(lang=uk' "$WORK/app.log"; }
before=$(uk_loads)
click any "UK"
more_uk_loads() { [ "$(uk_loads)" -gt "$before" ]; }
poll 60 more_uk_loads || fail "the feed was not reloaded in Ukrainian a second time"
poll 30 find_widget "push button" "Слухати" || fail "no Ukrainian Listen button"
click "push button" "Слухати"
poll 60 status_is Playing || fail "the Ukrainian story did not start"
poll 30 find_widget "push button" "Грає" || fail "the card does not show it is playing in Ukrainian"
sleep 1
import -window root "$OUT/e2e-playing-uk-light.png"
poll 15 find_widget heading "Джерела" --min-x "$reader_x" || fail "the reader did not follow the switch to Ukrainian"
import -window root "$OUT/e2e-reader-uk-light.png"
click any "EN"
poll 30 find_widget any "News Feed" || fail "the screen did not switch back to English"
sleep 1
import -window root "$OUT/e2e-desktop-en-light.png"

# 9. The dock's title opens the full player for the story playing; Escape closes it and the
# story plays on.
click "push button" "Listen"
poll 60 status_is Playing || fail "the English story did not start"
playing_title=$(mpris_title)
# The dock's title reads as the story's title; its tooltip says it opens the player.
click "push button" "$playing_title" --min-y "$dock_top"
poll 15 find_widget label "Now Playing" || fail "the dock's title did not open the full player"
find_widget label "$playing_title" >/dev/null || fail "the full player does not show '$playing_title'"
sleep 1
import -window root "$OUT/e2e-full-player-en.png"
xdotool key Escape
player_closed() { ! find_widget label "Now Playing"; }
poll 15 player_closed || fail "Escape did not close the full player"
status_is Playing || fail "closing the full player stopped the story"

kill -0 "$app_pid" 2>/dev/null || fail "the client ended during the test"

# 10. The window's close button quits while the story plays: the process ends by itself, with
# status 0.
click "push button" "Close"
for _ in $(seq 1 80); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.25
done
kill -0 "$app_pid" 2>/dev/null && fail "the client was still running 20 s after its close button"
exit_status=0
wait "$app_pid" || exit_status=$?
app_pid=""
[ "$exit_status" -eq 0 ] || fail "the client exited with status $exit_status after its close button"
echo "feed listen test passed (screenshots: $OUT/e2e-*.png, played '$title')"
