# shellcheck shell=bash
# Shared by the gateway load scripts (source it): a private database with the demo content from
# local_backend/run --db-only in a temporary directory, and a gateway of the given binary on a
# free 127.0.0.1 port. Everything started here is stopped when the sourcing script exits.
#   start_database                 sets DATA and SOCKET_DIR
#   start_gateway AUTOCONFIRM ARGS sets PORT; ARGS go to the gateway (e.g. --cache-ms 0)
#   stop_gateway

WORK="$(mktemp -d /tmp/vantrel-gateway-bench-XXXXXX)"
chmod 0711 "$WORK"
RUN_PID=""
GATEWAY_PID=""
BACKGROUND_PIDS=()
bench_cleanup() {
  local pid
  for pid in "${BACKGROUND_PIDS[@]}" "$GATEWAY_PID" "$RUN_PID"; do
    [ -n "$pid" ] || continue
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap bench_cleanup EXIT INT TERM

start_database() {
  DATA="$WORK/data"
  mkfifo "$WORK/run.out"
  "$REPO/local_backend/run" --db-only --data-dir "$DATA" >"$WORK/run.out" 2>"$WORK/run.log" &
  RUN_PID=$!
  SOCKET_DIR=""
  local line
  while IFS= read -r line; do
    case "$line" in
      VANTREL_DB_HOST=*) SOCKET_DIR="${line#VANTREL_DB_HOST=}" ;;
      VANTREL_DB_ADMIN=*) break ;;
    esac
  done <"$WORK/run.out"
  [ -n "$SOCKET_DIR" ] || { cat "$WORK/run.log" >&2; echo "the database did not start" >&2; exit 1; }
}

start_gateway() {
  local autoconfirm="$1"
  shift
  jq -n --arg secret "$DATA/secrets/jwt_secret" \
    --rawfile anon "$DATA/secrets/anon_key" --rawfile service "$DATA/secrets/service_key" \
    --arg data "$DATA" --argjson autoconfirm "$autoconfirm" \
    --arg conn "host=$SOCKET_DIR port=5432 dbname=vantrel user=vantrel_gateway passfile=$DATA/secrets/pgpass" \
    '{port: 0, siteUrl: "http://127.0.0.1:0", jwtSecretFile: $secret, anonKey: $anon,
      serviceKey: $service, redirectAllowList: ["vantrel://login-callback"],
      autoconfirm: $autoconfirm, dataDir: $data, mediaDir: ($data + "/media"),
      databaseConnInfo: $conn}' >"$WORK/gateway.json"
  : >"$WORK/gateway.log"
  # shellcheck disable=SC2153 # GATEWAY_BIN is set by the sourcing script
  "$GATEWAY_BIN" --config "$WORK/gateway.json" "$@" 2>"$WORK/gateway.log" &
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
