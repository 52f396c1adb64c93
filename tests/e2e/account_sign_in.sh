#!/usr/bin/env bash
# The account screens against a private local backend that mails confirmations (no auto-confirm),
# driven like a user would:
#   1. a first run: the slides, then registration, "Check your inbox"; the confirmation link from
#      the backend's outbox confirms the account; signing in with it leads through the set-up page
#      to the feed;
#   2. a second first run: password sign-in as the demo user reaches the feed with the demo
#      user's categories as chips.
# No password may appear in the client's log. Screenshots are kept as artefacts.
#
# usage: account_sign_in.sh BUNDLE_DIR GATEWAY_BIN ARTEFACT_DIR
set -euo pipefail
BUNDLE=$1
GATEWAY=$2
OUT=$3
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
if [ -z "${VANTREL_ACCOUNT_E2E_BUS:-}" ]; then
  export VANTREL_ACCOUNT_E2E_BUS=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" bash "$0" "$@"
fi

mkdir -p "$OUT"
rm -f "$OUT"/e2e-account-*.png "$OUT"/e2e-account-*.log
WORK=$(mktemp -d)
chmod 711 "$WORK"  # the backend's PostgreSQL runs as its own user and must reach its data dir
app_pid=""
backend_pid=""
run=0
stop_app() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
  fi
}
cleanup() {
  stop_app
  if [ -n "$backend_pid" ]; then
    kill "$backend_pid" 2>/dev/null || true
    wait "$backend_pid" 2>/dev/null || true
  fi
  for f in "$WORK"/app-*.log; do [ -f "$f" ] && cp "$f" "$OUT/e2e-account-$(basename "$f")"; done
  rm -rf "$WORK"
}
trap cleanup EXIT

APP_LOG="$WORK/app-0.log"
E2E_NAME=account
# shellcheck source=tests/e2e/lib.sh
source "$HERE/lib.sh"

# type_into NAME TEXT: clicks the field with that accessible name and types the text.
type_into() {
  click any "$1"
  sleep 0.2
  xdotool type --delay 5 -- "$2"
}

# 1. A private backend that mails confirmation links instead of confirming at once.
start_backend
DEMO_PASSWORD=$(cat "$WORK/backend/secrets/demo_password")
export VANTREL_AUDIO_SINK=fakesink
unset NO_AT_BRIDGE GTK_A11Y

# start_app: a first run, with a home of its own, up to the sign-in page.
start_app() {
  run=$((run + 1))
  export XDG_DATA_HOME="$WORK/home$run/data" XDG_CACHE_HOME="$WORK/home$run/cache"
  export XDG_CONFIG_HOME="$WORK/home$run/config"
  # Each run has an open login keyring of its own: the app keeps its session and sign-up codes in
  # the Secret Service.
  start_keyring
  APP_LOG="$WORK/app-$run.log"
  "$BUNDLE/vantrel" >"$APP_LOG" 2>&1 &
  app_pid=$!
  poll 60 find_widget "push button" "Next" || fail "the first-run slides did not show"
  sleep 0.5
  import -window root "$OUT/e2e-account-onboarding.png"
  click "push button" "Next"
  sleep 0.7
  click "push button" "Next"
  sleep 0.7
  click "push button" "Get Started"
  poll 30 find_widget "push button" "Sign In" || fail "no sign-in page after the slides"
  sleep 0.5
}

# 2. Registration with the confirmation mail.
start_app
import -window root "$OUT/e2e-account-sign-in.png"
click "push button" "Sign Up"
poll 30 find_widget any "Create Account" || fail "the registration page did not open"
EMAIL="listener$$@example.com"
PASSWORD="Tuned-In-$$"
type_into "Email Address" "$EMAIL"
type_into "Password" "$PASSWORD"
click any "I agree to the Terms of Service"
click any "I agree to the Privacy Policy"
click "push button" "Sign Up"
poll 30 find_widget any "Check your inbox" || fail "no \"Check your inbox\" after signing up"
find_widget any "$EMAIL" >/dev/null || fail "the inbox page does not show the address"
import -window root "$OUT/e2e-account-inbox.png"

mail=$(curl -sf "$VANTREL_BACKEND_URL/auth/v1/outbox?email=$EMAIL") || fail "the outbox could not be read"
link=$(printf '%s' "$mail" | python3 -c '
import json, sys
mails = [m for m in json.load(sys.stdin) if m.get("kind") == "signup"]
print(mails[-1]["link"] if mails else "")')
[ -n "$link" ] || fail "no confirmation mail in the outbox for $EMAIL"
status=$(curl -s -o /dev/null -w '%{http_code}' "$link")
case "$status" in 2*|3*) ;; *) fail "the confirmation link answered $status" ;; esac

click "push button" "Back to Sign In"
poll 30 find_widget "push button" "Explore without an account" || fail "not back on the sign-in page"
type_into "Email Address" "$EMAIL"
type_into "Password" "$PASSWORD"
xdotool key Return
# A new account is not set up yet: language, region and three categories first.
poll 60 find_widget "push button" "Sports" || fail "the set-up page did not show after signing in"
for c in "Sports" "World News" "Good News"; do click "push button" "$c"; sleep 0.5; done
sleep 1
import -window root "$OUT/e2e-account-setup.png"
# The page scrolls: its Continue button closes the list, below the fold of a laptop-sized window.
xdotool mousemove 700 450
for _ in $(seq 1 20); do xdotool click 5; done
sleep 1
click "push button" "Continue"
poll 90 log_has '^\[AppRepository\] get_user_feed returned [1-9][0-9]* rows \(lang=en' ||
  fail "the feed did not load for the new account"
sleep 1
import -window root "$OUT/e2e-account-new-feed.png"
grep -qF -- "$PASSWORD" "$WORK/app-$run.log" && fail "the password appears in the log"
stop_app

# 3. The demo user signs in with the backend's password and reaches the feed with their chips.
start_app
type_into "Email Address" "demo@vantrel.app"
type_into "Password" "$DEMO_PASSWORD"
click "push button" "Sign In"
poll 90 log_has '^\[AppRepository\] get_user_feed returned [1-9][0-9]* rows \(lang=en' ||
  fail "the demo user's feed did not load"
for c in "Science & Space" "Technology & AI" "Environment & Climate"; do
  # The row scrolls sideways: a chip at its far end may be out of view.
  poll 30 find_widget any "$c" --scrolled-away || fail "the demo user's category \"$c\" is not a chip"
done
sleep 1
import -window root "$OUT/e2e-account-demo-feed.png"
grep -qF -- "$DEMO_PASSWORD" "$WORK/app-$run.log" && fail "the demo password appears in the log"
echo "account sign-in: OK"
