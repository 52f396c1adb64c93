#!/usr/bin/env bash
# The settings panel against a private local backend, driven like a user would:
#   1. the demo user signs in; Ctrl+, opens the panel; "Favorite Categories" gains "Sports", and
#      once the panel is closed the feed's chips show it;
#   2. "Change Password" with the current, a new and a confirmed password shows "Password updated
#      successfully";
#   3. "Log Out" turns the panel into the guest one with "Log In", which leads to the sign-in page;
#      the new password signs in (the old one is refused) and the feed keeps the saved categories.
# No password may appear in the client's log. Screenshots are kept as artefacts.
#
# usage: profile_panel.sh BUNDLE_DIR GATEWAY_BIN ARTEFACT_DIR
set -euo pipefail
BUNDLE=$1
GATEWAY=$2
OUT=$(realpath -m "$3")
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
if [ -z "${VANTREL_PROFILE_E2E_BUS:-}" ]; then
  export VANTREL_PROFILE_E2E_BUS=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" bash "$0" "$@"
fi

mkdir -p "$OUT"
rm -f "$OUT"/e2e-profile-*
WORK=$(mktemp -d)
chmod 711 "$WORK"  # the backend's PostgreSQL runs as its own user and must reach its data dir
APP_LOG="$WORK/app.log"
E2E_NAME=profile
app_pid=""
backend_pid=""
# shellcheck source=tests/e2e/lib.sh
source "$HERE/lib.sh"
cleanup() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  stop_backend
  cp "$APP_LOG" "$OUT/e2e-profile-app.log" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# type_into ROLE NAME TEXT: clicks the field with that role and accessible name and types the text
# (a sheet's caption label carries its field's name too).
type_into() {
  click "$1" "$2"
  sleep 0.2
  xdotool type --delay 5 -- "$3"
}

# wheel_until X Y SHIFT CHECK...: turns the wheel down over X,Y (with Shift held when SHIFT is
# "shift": a horizontal strip) until CHECK succeeds; a widget scrolled out of its view is not showing.
wheel_until() {
  local x=$1 y=$2 mode=$3
  shift 3
  for _ in $(seq 1 25); do
    "$@" >/dev/null 2>&1 && return 0
    xdotool mousemove "$x" $((y - 2)) mousemove "$x" "$y"
    [ "$mode" = shift ] && xdotool keydown shift
    xdotool click 5
    [ "$mode" = shift ] && xdotool keyup shift
    sleep 0.15
  done
  "$@" >/dev/null 2>&1
}

# panel_show ROLE NAME: scrolls the settings panel (in the middle of the window) to the widget.
panel_show() {
  window_geometry
  wheel_until $((wX + wWIDTH / 2)) $((wY + wHEIGHT / 2)) plain find_widget "$1" "$2" ||
    fail "\"$2\" ($1) never scrolled into view in the settings panel"
}

# chip_whole NAME: the chip is showing and ends left of the feed's refresh button, at the strip's end.
chip_whole() {
  local chip refresh x y w h
  chip=$(find_widget "push button" "$1") && refresh=$(find_widget "push button" "Refresh") || return 1
  read -r x y w h <<<"$chip"
  [ $((x + w)) -le "${refresh%% *}" ]
}

# chip_show NAME: scrolls the feed's chip strip (right of the fixed HOT chip) until the whole chip shows.
chip_show() {
  local hot x y w h
  hot=$(find_widget "push button" "🔥 HOT") || fail "the feed shows no HOT chip"
  read -r x y w h <<<"$hot"
  wheel_until $((x + w + 60)) $((y + h / 2)) shift chip_whole "$1" ||
    fail "the chip strip does not show the whole \"$1\" chip"
}

FEED_LOADED='^\[AppRepository\] get_user_feed returned [1-9][0-9]* rows \(lang=en'
feed_loads() { grep -cE -- "$FEED_LOADED" "$APP_LOG" || true; }
loaded_since() { [ "$(feed_loads)" -gt "$1" ]; }
# sign_in PASSWORD: the demo user's address and PASSWORD on the sign-in page.
sign_in() {
  type_into text "Email Address" "demo@vantrel.app"
  type_into "password text" "Password" "$1"
  click "push button" "Sign In"
}

# 1. A private backend; a returning listener's home (first-run slides seen) with an unlocked login
# keyring of its own, since the app keeps its session in the Secret Service and a keyring that
# asks for a password would show a prompt nobody here can answer.
start_backend
DEMO_PASSWORD=$(cat "$WORK/backend/secrets/demo_password")
NEW_PASSWORD="Fresh-Air-$$-7"
export XDG_DATA_HOME="$WORK/home/data" XDG_CACHE_HOME="$WORK/home/cache" XDG_CONFIG_HOME="$WORK/home/config"
mkdir -p "$XDG_DATA_HOME/vantrel"
chmod 700 "$XDG_DATA_HOME/vantrel"
start_keyring
printf '{"onboarding_seen": true}\n' >"$XDG_DATA_HOME/vantrel/preferences.json"
chmod 600 "$XDG_DATA_HOME/vantrel/preferences.json"

export VANTREL_AUDIO_SINK=fakesink
unset NO_AT_BRIDGE GTK_A11Y
"$BUNDLE/vantrel" >"$APP_LOG" 2>&1 &
app_pid=$!
poll 60 find_widget "push button" "Sign In" || fail "the sign-in page did not show"
sleep 0.5
sign_in "$DEMO_PASSWORD"
poll 90 log_has "$FEED_LOADED" || fail "the demo user's feed did not load"
poll 30 find_widget "push button" "Science & Space" || fail "the demo user's chips did not show"
log_has 'get_user_feed returned .* cats=5\)' || fail "the demo user's feed was not asked for 5 categories"

# 2. Ctrl+, opens the panel; the categories page adds "Sports", kept at once without a Save step.
sleep 1
xdotool key ctrl+comma
poll 15 find_widget "push button" "Favorite Categories: *" || fail "Ctrl+, did not open the settings panel"
tile=$(find_widget "push button" "Favorite Categories: *" --print-name)
[ "$tile" = "Favorite Categories: (5 selected)" ] || fail "the categories tile reads \"$tile\""
sleep 0.5
import -window root "$OUT/e2e-profile-panel.png"
loads=$(feed_loads)
click "push button" "$tile"
poll 15 find_widget "push button" "Back" || fail "the categories page did not open"
click "push button" "Sports"
poll 30 log_has '^\[Supabase\] POST profiles .*selected_categories' || fail "the new category was not saved"
sleep 0.5
import -window root "$OUT/e2e-profile-categories.png"
click "push button" "Back"
poll 15 find_widget "push button" "Favorite Categories: (6 selected)" ||
  fail "the categories tile does not count the new choice"

# The feed behind the panel reloads for the new choice; with the panel closed its chips show it.
poll 60 loaded_since "$loads" || fail "the feed did not reload after the category change"
log_has 'get_user_feed returned .* cats=6\)' || fail "the reloaded feed was not asked for 6 categories"
xdotool key Escape
poll 15 find_widget "push button" "🔥 HOT" || fail "the settings panel did not close"
chip_show "Sports"
import -window root "$OUT/e2e-profile-feed-chips.png"

# 3. The password sheet: current, new and confirmed password; the backend takes the new one.
xdotool key ctrl+comma
poll 15 find_widget "push button" "Favorite Categories: *" || fail "Ctrl+, did not reopen the panel"
panel_show "push button" "Change Password"
click "push button" "Change Password"
poll 15 find_widget "password text" "Current Password" || fail "the password sheet did not open"
type_into "password text" "Current Password" "$DEMO_PASSWORD"
type_into "password text" "New Password" "$NEW_PASSWORD"
type_into "password text" "Confirm Password" "$NEW_PASSWORD"
sleep 0.3
import -window root "$OUT/e2e-profile-password-sheet.png"
click "push button" "Update"
poll 30 find_widget label "Password updated successfully" ||
  fail "no \"Password updated successfully\" after changing the password"
find_widget "password text" "Current Password" >/dev/null && fail "the password sheet stayed open"

# 4. Log Out: the same panel turns into the guest one; its "Log In" leads to the sign-in page.
panel_show "push button" "Log Out"
click "push button" "Log Out"
poll 30 find_widget label "You are browsing as a guest." || fail "the panel did not turn into the guest one"
panel_show "push button" "Create Account"
find_widget "push button" "Log Out" >/dev/null && fail "\"Log Out\" stays after signing out"
sleep 0.5
import -window root "$OUT/e2e-profile-guest-panel.png"
guest_line=$(find_widget label "You are browsing as a guest.") || fail "the guest line is not on screen"
# Left of the panel, under its blurred backdrop, My Digest has a "Log In" of its own.
click "push button" "Log In" --min-x "${guest_line%% *}"
poll 30 find_widget "push button" "Sign In" || fail "\"Log In\" did not lead to the sign-in page"
sleep 0.5

# 5. The old password is refused now; the new one reaches the feed, which keeps the saved choice.
sign_in "$DEMO_PASSWORD"
poll 30 find_widget label "Invalid email or password." || fail "the old password was not refused"
for field in text:"Email Address" "password text":"Password"; do
  click "${field%%:*}" "${field#*:}"
  xdotool key ctrl+a BackSpace
done
loads=$(feed_loads)
sign_in "$NEW_PASSWORD"
poll 90 loaded_since "$loads" || fail "the feed did not load after signing in with the new password"
latest_has_six() { grep -E -- "$FEED_LOADED" "$APP_LOG" | tail -n 1 | grep -q 'cats=6)'; }
poll 30 latest_has_six || fail "the feed after signing in again was not asked for the 6 saved categories"
poll 30 find_widget "push button" "Science & Space" || fail "no category chips after signing in again"
# The strip is rebuilt as the signed-in profile arrives; scroll it once the saved choice is a chip.
poll 30 find_widget "push button" "Sports" --scrolled-away || fail "\"Sports\" is not among the chips after signing in again"
sleep 1
chip_show "Sports"
sleep 0.5
import -window root "$OUT/e2e-profile-signed-in-again.png"
for secret in "$DEMO_PASSWORD" "$NEW_PASSWORD"; do
  grep -qF -- "$secret" "$APP_LOG" && fail "a password appears in the log"
done
echo "profile panel: OK"
