# shellcheck shell=bash
# Shared by the end-to-end scripts that drive the client like a user: sourced after the script has
# set HERE (this folder), REPO, OUT (artefacts), WORK (its private folder) and APP_LOG.
# Widgets are found through the accessibility bus and clicked with xdotool where it reports them.

# fail MESSAGE: says why, keeps a picture of the screen, prints the app's and the backend's logs.
fail() {
  echo "FAIL: $*" >&2
  import -window root "$OUT/e2e-${E2E_NAME:-run}-failure.png" 2>/dev/null || true
  echo "---- windows on the screen" >&2
  xwininfo -root -children 2>/dev/null | grep -E '^ +0x' | grep -v '(has no name)' >&2 || true
  echo "---- app log" >&2
  cat "$APP_LOG" >&2 2>/dev/null || true
  echo "---- backend log (tail)" >&2
  tail -n 20 "$WORK/backend.err" >&2 2>/dev/null || true
  exit 1
}

# poll SECONDS COMMAND...: runs COMMAND every 0.25 s until it succeeds or SECONDS have passed.
poll() {
  local until=$((SECONDS + $1))
  shift
  while [ $SECONDS -lt $until ]; do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.25
  done
  "$@" >/dev/null 2>&1
}

log_has() { grep -qE -- "$1" "$APP_LOG"; }
find_widget() { /usr/bin/python3 "$HERE/a11y_find.py" "$@"; }

# window_geometry: sets wX, wY, wWIDTH, wHEIGHT to the client window's place on the screen.
window_geometry() {
  eval "$(xdotool search --onlyvisible --name '^Vantrel$' getwindowgeometry --shell | head -n 5 |
    sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=\([0-9-]*\)$/w\1=\2/p')"
}

# click ROLE NAME [find_widget options]: a real pointer click in the middle of the widget the
# accessibility bus reports, which must lie inside the client's window. A widget scrolled out of
# its view is not "showing" and is not found: scroll to it first, as a user would.
click() {
  local ext x y w h
  ext=$(find_widget "$@") || fail "no \"$2\" ($1) on screen to click"
  read -r x y w h <<<"$ext"
  x=$((x + w / 2)) y=$((y + h / 2))
  wX=0 wY=0 wWIDTH=0 wHEIGHT=0
  window_geometry
  { [ "$x" -gt "$wX" ] && [ "$x" -lt $((wX + wWIDTH)) ] && [ "$y" -gt "$wY" ] && [ "$y" -lt $((wY + wHEIGHT)) ]; } ||
    fail "\"$2\" at $x,$y is outside the window ${wWIDTH}x${wHEIGHT}+$wX+$wY"
  xdotool mousemove "$x" "$y"
  sleep 0.2
  xdotool click 1
}

# start_backend: a private local backend with the demo content in $WORK/backend; exports its URL
# and key for the client. The first start on a fresh machine generates the narration.
start_backend() {
  VANTREL_GATEWAY_BIN="$GATEWAY" "$REPO/local_backend/run" --data-dir "$WORK/backend" --port auto \
    >"$WORK/backend.out" 2>"$WORK/backend.err" &
  backend_pid=$!
  poll 600 grep -q '^VANTREL_BACKEND_KEY=' "$WORK/backend.out" || fail "the local backend did not start"
  VANTREL_BACKEND_URL=$(sed -n 's/^VANTREL_BACKEND_URL=//p' "$WORK/backend.out")
  VANTREL_BACKEND_KEY=$(sed -n 's/^VANTREL_BACKEND_KEY=//p' "$WORK/backend.out")
  export VANTREL_BACKEND_URL VANTREL_BACKEND_KEY
}

# stop_backend: ends it; it stops its database before it exits.
stop_backend() {
  if [ -n "${backend_pid:-}" ]; then
    kill "$backend_pid" 2>/dev/null || true
    wait "$backend_pid" 2>/dev/null || true
    backend_pid=""
  fi
}

# returning_demo_listener: the demo user's session from the backend's password grant, kept where
# the app looks when no keyring holds one ($XDG_DATA_HOME/vantrel/session.json, as after a
# sign-in), and the first-run slides marked as seen: the app starts on the signed-in desktop.
# Needs start_backend first and XDG_DATA_HOME set.
returning_demo_listener() {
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
  # The first-run slides were seen before.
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
}

# start_keyring: a login keyring of the run's own under $XDG_DATA_HOME, the default collection,
# created and unlocked with a throwaway password (an empty one would still ask), so that the app's
# Secret Service calls never show a prompt nobody here can answer. Replaces the daemon a previous
# call started, and returns once the new one answers on the session bus with the collection open.
start_keyring() {
  mkdir -p "$XDG_DATA_HOME/keyrings"
  echo login >"$XDG_DATA_HOME/keyrings/default"
  printf 'e2e-only' | gnome-keyring-daemon --replace --unlock --components=secrets --daemonize >/dev/null ||
    fail "gnome-keyring-daemon did not start"
  poll 20 keyring_open || fail "the login keyring is not open on the session bus"
}
keyring_open() {
  dbus-send --session --print-reply --dest=org.freedesktop.secrets \
    /org/freedesktop/secrets/aliases/default org.freedesktop.DBus.Properties.Get \
    string:org.freedesktop.Secret.Collection string:Locked 2>/dev/null | grep -q 'boolean false'
}

# leaks_of_ours REPO < LEAK_SANITIZER_REPORT: prints the direct leaks whose allocation our code
# made: the first frame past the allocator (malloc and friends, operator new, GLib's wrappers)
# is in one of our source folders under REPO. Needs a symbolised report (file:line on each frame).
leaks_of_ours() {
  awk -v repo="$1/" '
    /^(Direct|Indirect) leak of/ { rec = ($1 == "Direct") ? $0 : ""; decided = 0; next }
    rec == "" || decided { next }
    /^ +#[0-9]+ 0x/ {
      if ($0 ~ / in (__interceptor_)?(malloc|calloc|realloc|memalign|posix_memalign|aligned_alloc|operator new(\[\])?|g_malloc0?|g_malloc0?_n|g_realloc|g_try_malloc0?|g_memdup2?|g_strdup|g_strndup|g_slice_alloc0?)[ (]/) next
      for (d = 1; d <= 4; d++) {
        dir = (d == 1) ? "app/" : (d == 2) ? "engine/" : (d == 3) ? "plugins/" : "launcher/"
        if (index($0, repo dir)) { print rec; break }
      }
      decided = 1; next
    }
    /^$/ { rec = "" }'
}
