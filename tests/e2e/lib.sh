# shellcheck shell=bash
# Shared by the end-to-end scripts that drive the client like a user: sourced after the script has
# set HERE (this folder), REPO, OUT (artefacts), WORK (its private folder) and APP_LOG.
# Widgets are found through the accessibility bus and clicked with xdotool where it reports them.

# fail MESSAGE: says why, keeps a picture of the screen, prints the app's and the backend's logs.
fail() {
  echo "FAIL: $*" >&2
  import -window root "$OUT/e2e-${E2E_NAME:-run}-failure.png" 2>/dev/null || true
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

# click ROLE NAME [find_widget options]: a real pointer click in the middle of the widget the accessibility bus reports,
# which must lie inside the client's window (a widget scrolled out of view is still "showing").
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
