#!/usr/bin/env bash
# Load check of the local gateway: the feed procedure over loopback, 8 connections for 10 s.
#
#   bench/gateway_load.sh [GATEWAY_BIN]
#
# Starts a private database with the demo content (local_backend/run --db-only in a temporary data
# directory) and the given gateway binary on a free 127.0.0.1 port, runs wrk twice (read cache on,
# as the gateway runs by default, and off, so every call reaches Postgres), prints requests/sec and
# errors, and stops everything it started.
set -euo pipefail

REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
GATEWAY_BIN="${1:-$REPO/build/bin/vantrel_local_gateway}"
DURATION="${VANTREL_BENCH_SECONDS:-10}"
[ -x "$GATEWAY_BIN" ] || { echo "no gateway binary at $GATEWAY_BIN" >&2; exit 2; }
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 2; }
[[ "$DURATION" =~ ^[0-9]+$ ]] && [ "$DURATION" -ge 1 ] && [ "$DURATION" -le 60 ] ||
  { echo "VANTREL_BENCH_SECONDS must be 1-60" >&2; exit 2; }

WORK="$(mktemp -d /tmp/vantrel-gateway-load-XXXXXX)"
RUN_PID=""
GATEWAY_PID=""
cleanup() {
  if [ -n "$GATEWAY_PID" ]; then kill -TERM "$GATEWAY_PID" 2>/dev/null || true; wait "$GATEWAY_PID" 2>/dev/null || true; fi
  if [ -n "$RUN_PID" ]; then kill -TERM "$RUN_PID" 2>/dev/null || true; wait "$RUN_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

DATA="$WORK/data"
mkfifo "$WORK/run.out"
"$REPO/local_backend/run" --db-only --data-dir "$DATA" >"$WORK/run.out" 2>"$WORK/run.log" &
RUN_PID=$!
SOCKET_DIR=""
while IFS= read -r line; do
  case "$line" in
    VANTREL_DB_HOST=*) SOCKET_DIR="${line#VANTREL_DB_HOST=}" ;;
    VANTREL_DB_ADMIN=*) break ;;
  esac
done <"$WORK/run.out"
[ -n "$SOCKET_DIR" ] || { cat "$WORK/run.log" >&2; echo "the database did not start" >&2; exit 1; }

start_gateway() {
  local cache_ms="$1"
  jq -n --arg secret "$DATA/secrets/jwt_secret" \
    --rawfile anon "$DATA/secrets/anon_key" --rawfile service "$DATA/secrets/service_key" \
    --arg data "$DATA" \
    --arg conn "host=$SOCKET_DIR port=5432 dbname=vantrel user=vantrel_gateway passfile=$DATA/secrets/pgpass" \
    '{port: 0, siteUrl: "http://127.0.0.1:0", jwtSecretFile: $secret, anonKey: $anon,
      serviceKey: $service, redirectAllowList: ["vantrel://login-callback"], autoconfirm: false,
      dataDir: $data, mediaDir: ($data + "/media"), databaseConnInfo: $conn}' >"$WORK/gateway.json"
  : >"$WORK/gateway.log"
  "$GATEWAY_BIN" --config "$WORK/gateway.json" --cache-ms "$cache_ms" 2>"$WORK/gateway.log" &
  GATEWAY_PID=$!
  PORT=""
  for _ in $(seq 1 100); do
    PORT="$(grep -o 'listening on http://127.0.0.1:[0-9]*' "$WORK/gateway.log" | grep -o '[0-9]*$' || true)"
    [ -n "$PORT" ] && break
    sleep 0.1
  done
  [ -n "$PORT" ] || { cat "$WORK/gateway.log" >&2; echo "the gateway did not start" >&2; exit 1; }
}

stop_gateway() {
  kill -TERM "$GATEWAY_PID"
  wait "$GATEWAY_PID" || true
  GATEWAY_PID=""
}

export VANTREL_BENCH_KEY
VANTREL_BENCH_KEY="$(cat "$DATA/secrets/anon_key")"
for cache_ms in 1000 0; do
  start_gateway "$cache_ms"
  url="http://127.0.0.1:$PORT/rest/v1/rpc/get_user_feed"
  bytes="$(curl -s -o /dev/null -w '%{size_download}' -H "apikey: $VANTREL_BENCH_KEY" \
    -H 'Content-Type: application/json' \
    -d '{"p_user_id":null,"p_user_lang":"en","p_user_region":"","p_categories":[],"p_limit":100}' "$url")"
  echo "== get_user_feed, cache ${cache_ms} ms, ${bytes} bytes per answer, 8 connections, ${DURATION} s"
  timeout $((DURATION + 30)) wrk -t2 -c8 -d"${DURATION}s" --timeout 5s \
    -s "$REPO/bench/gateway_load.lua" "$url" | sed -n '/^requests\/sec:/,$p'
  stop_gateway
done
