#!/usr/bin/env bash
# Starts throw-away databases with `local_backend/run --db-only` and checks what the app and the
# gateway rely on: the migration runner (idempotent, all-or-nothing), row-level security as the
# request roles see it, get_user_feed's filtering and order, the seed's relative dates and URLs,
# the generated keys, and that two instances run side by side.
set -uo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../../.." && pwd)"
RUN="$REPO/local_backend/run"
FIXTURE="$HERE/fixture"

WORK="$(mktemp -d)"
# Started as root, Postgres runs as an unprivileged user that must pass through this directory.
chmod 0711 "$WORK"

failures=0
checks=0
RUN_PIDS=()

cleanup() {
  local pid
  for pid in "${RUN_PIDS[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    fi
  done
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
  local name="$1" expected="$2" actual="$3"
  if [ "$expected" = "$actual" ]; then pass; else fail "$name: expected [$expected], got [$actual]"; fi
}

# start_db NAME DATA_DIR PORT [run options…]: starts an instance in the background and sets
# HOST to its socket directory and PID to the run script's process id.
start_db() {
  local name="$1" dir="$2" port="$3"
  shift 3
  local out="$WORK/$name.out" err="$WORK/$name.err"
  "$RUN" --db-only --data-dir "$dir" --port "$port" --content-dir "$FIXTURE" "$@" \
    >"$out" 2>"$err" &
  PID=$!
  RUN_PIDS+=("$PID")
  for _ in $(seq 1 1200); do
    if grep -q '^VANTREL_DB_HOST=' "$out" 2>/dev/null; then
      HOST="$(sed -n 's/^VANTREL_DB_HOST=//p' "$out")"
      return 0
    fi
    if ! kill -0 "$PID" 2>/dev/null; then
      wait "$PID"
      return 1
    fi
    sleep 0.1
  done
  cat "$err" >&2
  return 1
}

stop_db() {
  kill -TERM "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

# q SQL: one statement as the admin role, unaligned output.
q() {
  psql -X -q -tA -v ON_ERROR_STOP=1 -h "$HOST" -U vantrel_admin -d vantrel -c "$1" 2>&1
}

# as_role ROLE CLAIMS SQL: SQL in one transaction after switching to ROLE with CLAIMS, as the
# gateway does for each request (rolled back, so cases do not leak into each other unless they
# ask to commit with COMMIT_AS_ROLE=1).
as_role() {
  local finish=rollback
  [ "${COMMIT_AS_ROLE:-0}" = 1 ] && finish=commit
  psql -X -q -tA -v ON_ERROR_STOP=1 -h "$HOST" -U vantrel_admin -d vantrel \
    -v r="$1" -v claims="$2" 2>&1 <<SQL
begin;
set local role :"r";
select set_config('request.jwt.claims', :'claims', true) \g /dev/null
$3
$finish;
SQL
}

claims_of() { printf '{"sub":"%s","role":"authenticated","aud":"authenticated"}' "$1"; }

TODAY="$(date +%F)"
# Versions of the repository's migrations, e.g. "001,002".
REPO_MIGRATIONS="$(cd "$REPO/local_backend/db/migrations" && printf '%s\n' [0-9][0-9][0-9]_*.sql | cut -c1-3 | paste -sd,)"

# ---------------------------------------------------------------------------------------------
# First start: a fresh cluster, migrations, seed.
# ---------------------------------------------------------------------------------------------
DIR_A="$WORK/a"
if ! start_db first "$DIR_A" 55001; then
  cat "$WORK/first.err" >&2
  echo "FAIL: the first start did not come up" >&2
  exit 1
fi
FIRST_PID=$PID

expect_eq "migrations recorded" "$REPO_MIGRATIONS" "$(q "select string_agg(version, ',' order by version) from schema_migrations")"
expect_eq "no TCP listener" "" "$(q "show listen_addresses")"
expect_eq "socket directory is private" "700" "$(stat -c %a "$HOST")"
for f in jwt_secret pgpass demo_password anon_key service_key; do
  expect_eq "secrets/$f mode" "600" "$(stat -c %a "$DIR_A/secrets/$f")"
done
expect_eq "JWT secret length (hex of 48 bytes)" "96" "$(tr -d '\n' <"$DIR_A/secrets/jwt_secret" | wc -c)"

# The keys are HS256 JWTs signed with the data directory's secret, checked here with OpenSSL.
b64url() { openssl base64 -A | tr '+/' '-_' | tr -d '='; }
for pair in anon_key:anon service_key:service_role; do
  file="${pair%%:*}"
  role="${pair##*:}"
  token="$(cat "$DIR_A/secrets/$file")"
  signed_part="${token%.*}"
  signature="${token##*.}"
  expected_sig="$(printf '%s' "$signed_part" |
    openssl dgst -sha256 -mac HMAC -macopt "key:$(cat "$DIR_A/secrets/jwt_secret")" -binary | b64url)"
  expect_eq "$file signature" "$expected_sig" "$signature"
  payload="$(cut -d. -f2 <<<"$token" | tr -- '-_' '+/')"
  while [ $((${#payload} % 4)) -ne 0 ]; do payload="$payload="; done
  claims="$(openssl base64 -d -A <<<"$payload")"
  expect_eq "$file role" "$role" "$(jq -r .role <<<"$claims")"
  expect_eq "$file lives for years" "true" "$(jq --argjson now "$(date +%s)" '.exp > $now + 5 * 365 * 86400' <<<"$claims")"
  header="$(cut -d. -f1 <<<"$token" | tr -- '-_' '+/')"
  while [ $((${#header} % 4)) -ne 0 ]; do header="$header="; done
  expect_eq "$file algorithm" "HS256" "$(openssl base64 -d -A <<<"$header" | jq -r .alg)"
done

# ---------------------------------------------------------------------------------------------
# Seed: relative dates and URLs built from the instance's site URL.
# ---------------------------------------------------------------------------------------------
expect_eq "articles loaded" "6" "$(q "select count(*) from articles")"
expect_eq "today's segments" "2" "$(q "select count(*) from daily_segments where publish_date = '$TODAY'")"
expect_eq "day_offset -2" "00000000-0000-4000-8000-0000000005a3" \
  "$(q "select id from daily_segments where publish_date = date '$TODAY' - 2")"
expect_eq "segments ordered by position within a day" "00000000-0000-4000-8000-0000000005a1,00000000-0000-4000-8000-0000000005a2" \
  "$(q "select string_agg(id::text, ',' order by created_at) from daily_segments where publish_date = '$TODAY'")"
expect_eq "segment created_at on its publish day" "0" \
  "$(q "select count(*) from daily_segments where created_at::date <> publish_date")"
# created_at = load time minus the minutes in the file; the load happened seconds ago.
expect_eq "created_at relative to the load" "10" \
  "$(q "select round(extract(epoch from now() - created_at) / 60) from articles where summary = 'f1'")"
expect_eq "published_at relative to the load" "30" \
  "$(q "select round(extract(epoch from now() - published_at) / 60) from articles where summary = 'f1'")"
expect_eq "absent published_minutes_ago gives null" "t" \
  "$(q "select published_at is null from articles where summary = 'f2'")"
expect_eq "narration URL" "http://127.0.0.1:55001/storage/v1/object/public/narration/f1/en.m4a" \
  "$(q "select audio_url_en from articles where summary = 'f1'")"
expect_eq "picture URL" "http://127.0.0.1:55001/storage/v1/object/public/pictures/f1.jpg" \
  "$(q "select image_url from articles where summary = 'f1'")"
expect_eq "missing narration stays null" "t" "$(q "select audio_url_uk is null from articles where summary = 'f1'")"
expect_eq "blank narration path stays null" "t" "$(q "select audio_url_en is null from articles where summary = 'f6'")"
expect_eq "segment audio URL" "http://127.0.0.1:55001/storage/v1/object/public/narration/segments/s2/uk.m4a" \
  "$(q "select audio_url from daily_segments where id = '00000000-0000-4000-8000-0000000005a2'")"
expect_eq "tags stored as an array literal" '{original,"match report"}|{}' \
  "$(q "select string_agg(tags, '|' order by summary) from articles where summary in ('f1', 'f2')")"
expect_eq "tags match the originals pattern" "f1" "$(q "select string_agg(summary, ',') from articles where tags ilike '%original%'")"
expect_eq "categories keep '&'" "f2" "$(q "select string_agg(summary, ',') from articles where categories && '{\"Technology & AI\"}'")"

DEMO=00000000-0000-4000-8000-00000000de00
expect_eq "demo user confirmed with an email identity" "demo@vantrel.app|true|email" \
  "$(q "select u.email || '|' || (u.email_confirmed_at is not null) || '|' || i.provider from auth.users u join auth.identities i on i.user_id = u.id where u.id = '$DEMO'")"
expect_eq "demo profile finished set-up" "true|Asia|es|{Sports,\"Society & Human Rights\"}" \
  "$(q "select has_completed_setup || '|' || preferred_region || '|' || preferred_language || '|' || selected_categories::text from profiles where id = '$DEMO'")"
DEMO_PASSWORD="$(cat "$DIR_A/secrets/demo_password")"
# shellcheck disable=SC2016 # a literal bcrypt prefix
expect_eq "demo password is bcrypt" '$2a$10$' "$(q "select left(password_hash, 7) from auth.users where id = '$DEMO'")"
expect_eq "demo password verifies" "t" \
  "$(psql -X -q -tA -h "$HOST" -U vantrel_admin -d vantrel -v pw="$DEMO_PASSWORD" \
    <<<"select password_hash = extensions.crypt(:'pw', password_hash) from auth.users where id = '$DEMO'")"
expect_eq "a wrong password does not verify" "f" \
  "$(q "select password_hash = extensions.crypt('not-the-password', password_hash) from auth.users where id = '$DEMO'")"
if grep -q "$DEMO_PASSWORD" "$WORK/first.err" "$WORK/first.out"; then
  fail "the demo password reached a non-terminal log"
else
  pass
fi

# ---------------------------------------------------------------------------------------------
# Roles and row-level security.
# ---------------------------------------------------------------------------------------------
A=11111111-1111-4111-8111-111111111111
B=22222222-2222-4222-8222-222222222222
F1=00000000-0000-4000-8000-0000000000f1
F2=00000000-0000-4000-8000-0000000000f2
q "insert into auth.users (id, email) values ('$A', 'a@example.org'), ('$B', 'b@example.org');
   insert into profiles (id, email, name) values ('$A', 'a@example.org', 'A'), ('$B', 'b@example.org', 'B');" >/dev/null

# A saves an article for real (committed), as the app's insert does.
out="$(COMMIT_AS_ROLE=1 as_role authenticated "$(claims_of $A)" \
  "insert into saved_articles (profile_id, user_id, article_id, saved_at, created_at)
   values ('$A', '$A', '$F1', now(), now());")"
expect_eq "A saves an article" "" "$out"
expect_eq "A sees own saved row" "1" "$(as_role authenticated "$(claims_of $A)" "select count(*) from saved_articles;")"
expect_eq "B does not see A's saved row" "0" "$(as_role authenticated "$(claims_of $B)" "select count(*) from saved_articles;")"
expect_eq "B's delete of A's row touches nothing" "0" \
  "$(COMMIT_AS_ROLE=1 as_role authenticated "$(claims_of $B)" \
    "with d as (delete from saved_articles where article_id = '$F1' returning 1) select count(*) from d;")"
expect_eq "A's row survives B's delete" "1" "$(q "select count(*) from saved_articles where user_id = '$A'")"
expect_eq "saving the same article twice is refused" "duplicate key" \
  "$(as_role authenticated "$(claims_of $A)" \
    "insert into saved_articles (profile_id, user_id, article_id) values ('$A', '$A', '$F1');" |
    grep -o 'duplicate key' | head -1)"

# Rows a user may not write, one per line: description | SQL.
while IFS='|' read -r name sql; do
  [ -z "$name" ] && continue
  out="$(as_role authenticated "$(claims_of $B)" "$sql")"
  if grep -q 'row-level security\|violates check constraint' <<<"$out"; then pass; else fail "$name: [$out]"; fi
done <<EOF
B saves for A|insert into saved_articles (profile_id, user_id, article_id) values ('$A', '$A', '$F2');
B saves with A's profile id|insert into saved_articles (profile_id, user_id, article_id) values ('$A', '$B', '$F2');
B creates a profile for someone else|insert into profiles (id, email) values ('$DEMO', 'x@example.org');
B moves own profile to A's id|update profiles set id = '$A' where id = '$B';
EOF

expect_eq "B saves for B" "1" \
  "$(as_role authenticated "$(claims_of $B)" \
    "insert into saved_articles (article_id) values ('$F2'); select count(*) from saved_articles where user_id = '$B' and profile_id = '$B';")"
expect_eq "B reads only own profile" "$B" "$(as_role authenticated "$(claims_of $B)" "select string_agg(id::text, ',') from profiles;")"
expect_eq "B's update of A's profile touches nothing" "0" \
  "$(as_role authenticated "$(claims_of $B)" \
    "with u as (update profiles set name = 'hacked' where id = '$A' returning 1) select count(*) from u;")"
expect_eq "A updates own profile" "1" \
  "$(as_role authenticated "$(claims_of $A)" \
    "with u as (update profiles set preferred_region = 'Europe' where id = '$A' returning 1) select count(*) from u;")"
expect_eq "A upserts own profile (merge-duplicates)" "Oceania" \
  "$(as_role authenticated "$(claims_of $A)" \
    "insert into profiles (id, email, preferred_region) values ('$A', 'a@example.org', 'Oceania')
       on conflict (id) do update set preferred_region = excluded.preferred_region;
     select preferred_region from profiles;")"
expect_eq "a token without a user saves nothing" "1" \
  "$(as_role authenticated '{"role":"authenticated"}' \
    "insert into saved_articles (article_id) values ('$F2');" | grep -c 'null value\|row-level security')"

# Anonymous requests: read the content, nothing else.
expect_eq "anon reads articles" "6" "$(as_role anon '{"role":"anon"}' "select count(*) from articles;")"
expect_eq "anon reads segments" "3" "$(as_role anon '{"role":"anon"}' "select count(*) from daily_segments;")"
while IFS='|' read -r name sql; do
  [ -z "$name" ] && continue
  out="$(as_role anon '{"role":"anon"}' "$sql")"
  if grep -q 'permission denied' <<<"$out"; then pass; else fail "$name: [$out]"; fi
done <<EOF
anon inserts a saved row|insert into saved_articles (profile_id, user_id, article_id) values ('$A', '$A', '$F2');
anon reads saved rows|select count(*) from saved_articles;
anon reads profiles|select count(*) from profiles;
anon writes a profile|insert into profiles (id) values ('$A');
anon reads auth.users|select count(*) from auth.users;
anon reads refresh tokens|select count(*) from auth.refresh_tokens;
anon reads the migrations table|select count(*) from schema_migrations;
authenticated reads auth.users|select count(*) from auth.users;
authenticated deletes articles|delete from articles;
EOF

# The gateway's own login role: no rights of its own on app tables (NOINHERIT), full on auth.
GW_CONN=(psql -X -q -tA -h "$HOST" -U vantrel_gateway -d vantrel)
expect_eq "gateway logs in with its password file" "vantrel_gateway" \
  "$(PGPASSFILE="$DIR_A/secrets/pgpass" "${GW_CONN[@]}" -c "select current_user" 2>&1)"
expect_eq "gateway refused without the password" "refused" \
  "$( (PGPASSFILE=/dev/null "${GW_CONN[@]}" -w -c "select 1" 2>&1 || true) | grep -q 'no password supplied' && echo refused)"
expect_eq "gateway without a request role cannot read profiles" "1" \
  "$(PGPASSFILE="$DIR_A/secrets/pgpass" "${GW_CONN[@]}" -c "select count(*) from profiles" 2>&1 | grep -c 'permission denied')"
expect_eq "gateway reads auth.users and switches roles" "1|true|true" \
  "$(PGPASSFILE="$DIR_A/secrets/pgpass" "${GW_CONN[@]}" -c "
     select (select count(*) from auth.users where id = '$DEMO') || '|' ||
            pg_has_role('vantrel_gateway', 'service_role', 'MEMBER') || '|' ||
            pg_has_role('vantrel_gateway', 'authenticated', 'MEMBER')" 2>&1)"
expect_eq "service_role sees every saved row" "1" \
  "$(as_role service_role '{"role":"service_role"}' "select count(*) from saved_articles;")"
expect_eq "auth.uid() reads sub" "$A|authenticated" \
  "$(as_role authenticated "$(claims_of $A)" "select auth.uid() || '|' || auth.role();")"
expect_eq "auth.uid() is null for a non-UUID sub" "t" \
  "$(as_role anon '{"sub":"anon-key","role":"anon"}' "select auth.uid() is null;")"

# ---------------------------------------------------------------------------------------------
# get_user_feed: narrated in the language, category overlap, own region and Global first, then
# newest. Fixture ages (minutes): f1 10 Europe, f2 50 Global, f3 5 Asia, f4 100 Europe (uk only),
# f5 20 North America, f6 1 Europe (blank English narration).
# ---------------------------------------------------------------------------------------------
feed() {
  as_role "$1" "$2" "select string_agg(summary, ',') from get_user_feed($3);"
}
while IFS='|' read -r name args expected; do
  [ -z "$name" ] && continue
  expect_eq "feed: $name" "$expected" "$(feed authenticated "$(claims_of $A)" "$args")"
done <<'EOF'
en in Europe, no filter|null, 'en', 'Europe', null, 100|f1,f2,f3,f5
empty category array is no filter|null, 'en', 'Europe', '{}', 100|f1,f2,f3,f5
region compared without case or blanks|null, 'en', ' europe ', null, 100|f1,f2,f3,f5
no region: only Global first|null, 'en', '', null, 100|f2,f3,f1,f5
North America first|null, 'en', 'North America', null, 100|f5,f2,f3,f1
uk narration only|null, 'uk', 'Europe', null, 100|f4,f3
ua is Ukrainian|null, 'ua', 'Asia', null, 100|f3,f4
regional code uk-UA|null, 'uk-UA', 'Asia', null, 100|f3,f4
es ignores blank English narration|null, 'es', 'Asia', null, 100|f6,f1
category overlap|null, 'en', 'Europe', '{Sports}', 100|f1,f3
category with '&' and no narration in en|null, 'en', 'Europe', '{"Society & Human Rights"}', 100|
overlap with any of several|null, 'en', 'Asia', '{"Science & Space","Good News"}', 100|f3,f5
limit|null, 'en', 'Europe', null, 2|f1,f2
null limit means the default|null, 'en', 'Europe', null, null|f1,f2,f3,f5
EOF
expect_eq "feed: anon may call it" "f1,f2,f3,f5" "$(feed anon '{"role":"anon"}' "null, 'en', 'Europe', null, 100")"
expect_eq "feed: returns the article columns" "29" \
  "$(as_role anon '{"role":"anon"}' "select count(*) from (select (jsonb_each(to_jsonb(f))).key from get_user_feed(null, 'en', 'Europe', null, 1) f) k;")"

# ---------------------------------------------------------------------------------------------
# Second start: nothing applied again, seed idempotent, keys stable, URLs follow the new port;
# a second instance runs beside it; a failing migration leaves nothing behind.
# ---------------------------------------------------------------------------------------------
ANON_BEFORE="$(cat "$DIR_A/secrets/anon_key")"
HASH_BEFORE="$(q "select password_hash from auth.users where id = '$DEMO'")"
q "update profiles set preferred_region = 'Africa' where id = '$DEMO'" >/dev/null
stop_db "$FIRST_PID"
if [ -e "$DIR_A/pg/postmaster.pid" ]; then fail "postgres still running after SIGTERM"; else pass; fi

start_db second "$DIR_A" 55002 || { cat "$WORK/second.err" >&2; fail "second start"; }
SECOND_PID=$PID
expect_eq "second start applies nothing" "1" "$(grep -c '(0 applied now)' "$WORK/second.err")"
expect_eq "no migration recorded twice" "$REPO_MIGRATIONS" "$(q "select string_agg(version, ',' order by version) from schema_migrations")"
expect_eq "seed again: same counts" "6|3|1|1" \
  "$(q "select (select count(*) from articles) || '|' || (select count(*) from daily_segments) || '|' ||
              (select count(*) from auth.users where email = 'demo@vantrel.app') || '|' ||
              (select count(*) from auth.identities where user_id = '$DEMO')")"
expect_eq "URLs follow the new port" "http://127.0.0.1:55002/storage/v1/object/public/narration/f1/en.m4a" \
  "$(q "select audio_url_en from articles where summary = 'f1'")"
expect_eq "saved rows survive a restart" "1" "$(q "select count(*) from saved_articles")"
expect_eq "anon key unchanged" "$ANON_BEFORE" "$(cat "$DIR_A/secrets/anon_key")"
expect_eq "demo password hash unchanged" "$HASH_BEFORE" "$(q "select password_hash from auth.users where id = '$DEMO'")"
expect_eq "demo profile edits survive the seed" "Africa" "$(q "select preferred_region from profiles where id = '$DEMO'")"
HOST_A="$HOST"

# Another data directory at the same time.
if start_db parallel "$WORK/b" auto; then
  pass
  expect_eq "parallel instance has its own socket" "true" "$([ "$HOST" != "$HOST_A" ] && echo true)"
  expect_eq "parallel instance seeded" "6" "$(q "select count(*) from articles")"
  expect_eq "parallel instance has its own secret" "false" \
    "$(cmp -s "$WORK/b/secrets/jwt_secret" "$DIR_A/secrets/jwt_secret" && echo true || echo false)"
  stop_db "$PID"
else
  cat "$WORK/parallel.err" >&2
  fail "a second instance with another data dir did not start"
fi
HOST="$HOST_A"

# The same data directory twice is refused instead of corrupting the cluster.
"$RUN" --db-only --data-dir "$DIR_A" --port auto --content-dir "$FIXTURE" >/dev/null 2>"$WORK/dup.err"
expect_eq "same data dir twice is refused" "1" "$(grep -c 'another local_backend/run' "$WORK/dup.err")"
stop_db "$SECOND_PID"

# A broken migration after a good one: the good one lands, the broken one leaves no trace, and
# the run fails.
MIG="$WORK/migrations"
mkdir -p "$MIG"
cp "$REPO"/local_backend/db/migrations/*.sql "$MIG/"
cat >"$MIG/900_good.sql" <<'EOF'
create table public.migration_probe_good (id int);
EOF
cat >"$MIG/901_broken.sql" <<'EOF'
create table public.migration_probe_broken (id int);
select 1 / 0;
EOF
if start_db broken "$DIR_A" auto --migrations-dir "$MIG"; then
  fail "a failing migration still started the database"
  stop_db "$PID"
else
  pass
  expect_eq "failing migration is reported" "1" "$(grep -c 'migration 901 (broken) failed' "$WORK/broken.err")"
fi
rm "$MIG/901_broken.sql"
start_db fixed "$DIR_A" auto --migrations-dir "$MIG" || fail "start after removing the broken migration"
expect_eq "good migration recorded once, broken never" "$REPO_MIGRATIONS,900" \
  "$(q "select string_agg(version, ',' order by version) from schema_migrations")"
expect_eq "broken migration left no table" "|true" \
  "$(q "select coalesce(to_regclass('public.migration_probe_broken')::text, '') || '|' || (to_regclass('public.migration_probe_good') is not null)")"
stop_db "$PID"

printf '%d checks, %d failed\n' "$checks" "$failures"
[ "$failures" -eq 0 ]
