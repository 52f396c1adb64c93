#!/usr/bin/env bash
# The share sheet from the feed, against a private local backend, driven like a user would: Share
# on the first card opens the sheet with its preview; Copy Link puts the title and the website on
# the clipboard; Save Image writes a 1080 × 1350 PNG into Pictures/Vantrel; Mail opens the mail
# handler with the subject and the body; X, with no X app installed, falls back to the web intent
# in the browser. The "applications" are stand-in desktop entries that write down what they were
# asked to open. A screenshot of the open sheet is kept as an artefact.
#
# usage: share_sheet.sh BUNDLE_DIR GATEWAY_BIN ARTEFACT_DIR
set -euo pipefail
BUNDLE=$1
GATEWAY=$2
OUT=$3
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
if [ -z "${VANTREL_SHARE_SHEET_BUS:-}" ]; then
  export VANTREL_SHARE_SHEET_BUS=1
  # Tall enough for the whole window: the sheet slides up from its bottom edge.
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1440x24" bash "$0" "$@"
fi

mkdir -p "$OUT"
rm -f "$OUT"/e2e-share-sheet.png "$OUT"/e2e-share-sheet.log
WORK=$(mktemp -d)
chmod 711 "$WORK"
app_pid=""
backend_pid=""
cleanup() {
  { [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null; } || true
  if [ -n "$backend_pid" ]; then
    kill "$backend_pid" 2>/dev/null || true
    wait "$backend_pid" 2>/dev/null || true
  fi
  cp "$WORK/app.log" "$OUT/e2e-share-sheet.log" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

APP_LOG="$WORK/app.log"
E2E_NAME=share
# shellcheck source=tests/e2e/lib.sh
source "$HERE/lib.sh"
clipboard() {
  /usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk
t = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
print(t or "", end="")'
}

# 1. A private backend with the demo content.
start_backend

# 2. A home of its own, with stand-in handlers for mail and the web (and none for X's app).
export HOME="$WORK/home"
export XDG_DATA_HOME="$HOME/data" XDG_CACHE_HOME="$HOME/cache" XDG_CONFIG_HOME="$HOME/config"
export XDG_DATA_DIRS="$HOME/data:/usr/share"
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME" "$HOME/bin"
for handler in mail web; do
  cat >"$HOME/bin/$handler" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$1" >>"$WORK/$handler.opened"
SCRIPT
  chmod +x "$HOME/bin/$handler"
done
cat >"$XDG_DATA_HOME/applications/test-mail.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Test Mail
Exec=$HOME/bin/mail %u
MimeType=x-scheme-handler/mailto;
NoDisplay=true
ENTRY
cat >"$XDG_DATA_HOME/applications/test-web.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Test Browser
Exec=$HOME/bin/web %u
MimeType=x-scheme-handler/https;x-scheme-handler/http;
NoDisplay=true
ENTRY
cat >"$XDG_CONFIG_HOME/mimeapps.list" <<LIST
[Default Applications]
x-scheme-handler/mailto=test-mail.desktop
x-scheme-handler/https=test-web.desktop
x-scheme-handler/http=test-web.desktop
LIST
export VANTREL_AUDIO_SINK=fakesink
unset NO_AT_BRIDGE GTK_A11Y
"$BUNDLE/vantrel" >"$WORK/app.log" 2>&1 &
app_pid=$!

# A first run: the slides, then the guest set-up.
source "$HERE/first_run_guest.sh"
pass_first_run_as_guest
poll 120 log_has '^\[AppRepository\] get_user_feed returned [1-9][0-9]* rows' || fail "the feed was not loaded"
poll 60 find_widget "push button" "Share" || fail "no card with a Share button on screen"
# The sheet slides up from the window's bottom edge: keep all of the window on the screen.
win=$(xdotool search --onlyvisible --name '^Vantrel$' | head -n 1)
xdotool windowmove "$win" 0 0
sleep 0.5
xdotool getwindowgeometry "$win"

# 3. The sheet with its preview.
open_sheet() {
  click "push button" "Share"
  poll 15 find_widget "push button" "Copy Link" || fail "the share sheet did not open"
}
open_sheet
find_widget label "Share Article" >/dev/null || fail "the sheet has no title"
sleep 0.6
import -window root "$OUT/e2e-share-sheet.png"

# 4. Copy Link: title and website on the clipboard, the sheet closed.
click "push button" "Copy Link"
poll 10 bash -c "! /usr/bin/python3 '$HERE/a11y_find.py' 'push button' 'Copy Link'" || fail "Copy Link left the sheet open"
copied=$(clipboard)
case "$copied" in
  *$'\n'http*) ;;
  *) fail "the clipboard holds '$copied', not a title and the website" ;;
esac

# 5. Save Image: a 1080 × 1350 card in Pictures/Vantrel.
open_sheet
click "push button" "Save Image"
poll 30 bash -c "ls '$HOME/Pictures/Vantrel/'*.png" || fail "no picture in Pictures/Vantrel"
# shellcheck disable=SC2012 # the app names its pictures itself, without odd characters
size=$(identify -format '%wx%h' "$(ls "$HOME"/Pictures/Vantrel/*.png | head -n 1)")
[ "$size" = "1080x1350" ] || fail "the saved card is $size"
log_has '^\[ShareHub\]' && fail "the save logged a failure"

# 6. Mail: the mail handler gets the subject and the body.
open_sheet
click "push button" "Mail"
poll 15 test -s "$WORK/mail.opened" || fail "the mail handler was not opened"
grep -q '^mailto:?subject=.*&body=' "$WORK/mail.opened" || fail "mail got $(cat "$WORK/mail.opened")"

# 7. X without its app: the web intent in the browser.
open_sheet
click "push button" "X"
poll 15 test -s "$WORK/web.opened" || fail "X did not fall back to the browser"
grep -q '^https://x.com/intent/tweet?text=' "$WORK/web.opened" || fail "the browser got $(cat "$WORK/web.opened")"
echo "share sheet: preview, copy, save, mail and the X fallback work"
