#!/usr/bin/env bash
# The whole `local_backend/run` command with the gateway: what it prints, the gateway.json it
# writes, that the app's first calls answer through it, and that SIGTERM takes everything down.
# Usage: run_test.sh GATEWAY_BINARY
set -uo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../../.." && pwd)"
RUN="$REPO/local_backend/run"
FIXTURE="$HERE/fixture"
export VANTREL_GATEWAY_BIN="${1:?usage: run_test.sh GATEWAY_BINARY}"

WORK="$(mktemp -d)"
chmod 0711 "$WORK"
DIR="$WORK/data"
failures=0
checks=0
RUN_PID=""

cleanup() {
  if [ -n "$RUN_PID" ] && kill -0 "$RUN_PID" 2>/dev/null; then
    kill -TERM "$RUN_PID"
    wait "$RUN_PID" 2>/dev/null
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

pass() { checks=$((checks + 1)); }
fail() {
  checks=$((checks + 1))
  failures=$((failures + 1))
  printf 'FAIL: %s\n' "$*" >&2
}
expect_eq() {
  if [ "$2" = "$3" ]; then pass; else fail "$1: expected [$2], got [$3]"; fi
}

"$RUN" --data-dir "$DIR" --port auto --autoconfirm --no-media --content-dir "$FIXTURE" \
  >"$WORK/out" 2>"$WORK/err" &
RUN_PID=$!
for _ in $(seq 1 1200); do
  [ "$(wc -l <"$WORK/out")" -ge 2 ] && break
  kill -0 "$RUN_PID" 2>/dev/null || break
  sleep 0.1
done
if [ "$(wc -l <"$WORK/out")" -lt 2 ]; then
  cat "$WORK/err" >&2
  echo "FAIL: run did not print its two lines" >&2
  exit 1
fi
sleep 0.5 # anything printed after the two lines would show up here

expect_eq "stdout is exactly two lines" "2" "$(wc -l <"$WORK/out")"
URL="$(sed -n '1s/^VANTREL_BACKEND_URL=//p' "$WORK/out")"
KEY="$(sed -n '2s/^VANTREL_BACKEND_KEY=//p' "$WORK/out")"
PORT="${URL##*:}"
if [[ "$URL" =~ ^http://127\.0\.0\.1:[0-9]+$ ]]; then pass; else fail "first line is the URL: [$URL]"; fi
expect_eq "second line is the anon key" "$(cat "$DIR/secrets/anon_key")" "$KEY"

CONFIG="$DIR/gateway.json"
expect_eq "gateway.json mode" "600" "$(stat -c %a "$CONFIG")"
expect_eq "gateway.json keys" \
  "anonKey,autoconfirm,dataDir,databaseConnInfo,jwtSecretFile,mediaDir,port,redirectAllowList,serviceKey,siteUrl" \
  "$(jq -r 'keys | join(",")' "$CONFIG")"
expect_eq "gateway.json values" "$PORT|$URL|true|$DIR/media|vantrel://login-callback,$URL/*" \
  "$(jq -r '"\(.port)|\(.siteUrl)|\(.autoconfirm)|\(.mediaDir)|\(.redirectAllowList | join(","))"' "$CONFIG")"
expect_eq "gateway.json holds no secret value besides the keys" "0" \
  "$(grep -c -F -e "$(cat "$DIR/secrets/jwt_secret")" -e "$(cut -d: -f5 "$DIR/secrets/pgpass")" "$CONFIG")"

H=(-H "apikey: $KEY" -H "Authorization: Bearer $KEY")
expect_eq "auth health" "200" "$(curl -s -o /dev/null -w '%{http_code}' "$URL/auth/v1/health")"
expect_eq "anon reads articles through the gateway" "6" \
  "$(curl -s "${H[@]}" "$URL/rest/v1/articles?select=id" | jq length)"
expect_eq "feed through the gateway" "f1,f2,f3,f5" \
  "$(curl -s "${H[@]}" -H 'Content-Type: application/json' \
    -d '{"p_user_id":null,"p_user_lang":"en","p_user_region":"Europe","p_categories":[],"p_limit":100}' \
    "$URL/rest/v1/rpc/get_user_feed" | jq -r 'map(.summary) | join(",")')"
expect_eq "narration URLs point at this instance" "$URL/storage/v1/object/public/narration/f1/en.m4a" \
  "$(curl -s "${H[@]}" "$URL/rest/v1/articles?select=audio_url_en&summary=eq.f1" | jq -r '.[0].audio_url_en')"

# The seeded demo password works against the gateway's bcrypt check.
SESSION="$(jq -n --rawfile pw "$DIR/secrets/demo_password" '{email: "demo@vantrel.app", password: $pw}' |
  curl -s -H "apikey: $KEY" -H 'Content-Type: application/json' -H 'X-Supabase-Api-Version: 2024-01-01' \
    --data-binary @- "$URL/auth/v1/token?grant_type=password")"
TOKEN="$(jq -r '.access_token // empty' <<<"$SESSION")"
if [ -n "$TOKEN" ]; then pass; else fail "demo sign-in: $SESSION"; fi
expect_eq "demo profile through the gateway" "true" \
  "$(curl -s -H "apikey: $KEY" -H "Authorization: Bearer $TOKEN" \
    "$URL/rest/v1/profiles?select=has_completed_setup" | jq -r '.[0].has_completed_setup')"

# Another run on a different data dir but the same port must fail instead of hanging.
"$RUN" --data-dir "$WORK/other" --port "$PORT" --no-media --content-dir "$FIXTURE" \
  >"$WORK/other.out" 2>"$WORK/other.err"
expect_eq "a taken port is refused" "1" "$(grep -c "port $PORT is taken" "$WORK/other.err")"
expect_eq "nothing printed for the refused run" "0" "$(wc -l <"$WORK/other.out")"
expect_eq "the refused run stopped its database" "absent" \
  "$([ -e "$WORK/other/pg/postmaster.pid" ] && echo present || echo absent)"

GATEWAY_PID="$(pgrep -P "$RUN_PID" -f vantrel_local_gateway | head -1)"
if [ -n "$GATEWAY_PID" ]; then pass; else fail "the gateway is a child of run"; fi

# A gateway that dies is started again on the same port while the database keeps running.
kill -KILL "$GATEWAY_PID"
restarted=no
for _ in $(seq 1 100); do
  NEW_PID="$(pgrep -P "$RUN_PID" -f vantrel_local_gateway | head -1)"
  if [ -n "$NEW_PID" ] && [ "$NEW_PID" != "$GATEWAY_PID" ] &&
    [ "$(curl -s -o /dev/null -w '%{http_code}' -m 1 "$URL/auth/v1/health")" = 200 ]; then
    restarted=yes
    break
  fi
  sleep 0.1
done
expect_eq "a killed gateway is started again" "yes" "$restarted"
expect_eq "the database answers through the restarted gateway" "6" \
  "$(curl -s "${H[@]}" "$URL/rest/v1/articles?select=id" | jq length)"
expect_eq "run reports the restart" "1" \
  "$(grep -c 'the gateway stopped (status 137); starting it again' "$WORK/err")"
GATEWAY_PID="$NEW_PID"
kill -TERM "$RUN_PID"
wait "$RUN_PID"
RUN_PID=""
expect_eq "database stopped" "absent" "$([ -e "$DIR/pg/postmaster.pid" ] && echo present || echo absent)"
expect_eq "gateway stopped" "gone" "$(kill -0 "$GATEWAY_PID" 2>/dev/null && echo alive || echo gone)"
expect_eq "port closed" "000" "$(curl -s -o /dev/null -w '%{http_code}' -m 2 "$URL/auth/v1/health")"

printf '%d checks, %d failed\n' "$checks" "$failures"
[ "$failures" -eq 0 ]
