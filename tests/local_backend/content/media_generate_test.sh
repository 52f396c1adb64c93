#!/usr/bin/env bash
# Runs local_backend/media/generate on three articles and checks what it writes and what it reuses:
#   - narration is AAC in MP4, mono, longer than a second, with the index (moov) before the data
#     (mdat) so it streams and seeks over HTTP; pictures are 1200x675 JPEG;
#   - a rerun into the same data dir touches nothing; a run into a new data dir takes everything
#     from the shared cache; an edited text is the only thing encoded again; --prune drops the
#     cache file the edit left unused;
#   - --only and storage paths from the content are checked before anything is written.
# Usage: media_generate_test.sh GENERATE CONTENT_DIR
set -euo pipefail

generate=$1
content=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_CACHE_HOME="$tmp/cache"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  "$@" || fail "$what"
}

# Three articles from different categories, so three different picture palettes.
ids=()
for f in science sports culture; do
  ids+=("$(jq -r '.[0].id' "$content/articles/$f.json")")
done
only=$(
  IFS=,
  echo "${ids[*]}"
)

# The last "[media] done:" line of a run, e.g. "done: 12 files (0 present, 0 cached, 9 encoded, 3 drawn)".
summary() { grep '\[media\] done:' "$1" | tail -n1; }

run() { # run LOG DATA_DIR [generate options...]
  local log=$1 data=$2
  shift 2
  "$generate" "$@" "$data" 2>"$log" || {
    cat "$log" >&2
    return 1
  }
}

# --- first run: everything is made -------------------------------------------------------------
run "$tmp/run1.log" "$tmp/data1" --only "$only"
check "first run encodes 9 narrations and draws 3 pictures" \
  grep -q 'done: 12 files (0 present, 0 cached, 9 encoded, 3 drawn)' <(summary "$tmp/run1.log")

moov_before_mdat() { # top-level MP4 boxes, in file order
  python3 - "$1" <<'EOF'
import struct, sys
order = []
with open(sys.argv[1], "rb") as f:
    while True:
        head = f.read(8)
        if len(head) < 8:
            break
        size, kind = struct.unpack(">I4s", head)
        if size == 1:
            size = struct.unpack(">Q", f.read(8))[0] - 8
        order.append(kind.decode("latin-1"))
        f.seek(size - 8, 1)
sys.exit(0 if "moov" in order and "mdat" in order and order.index("moov") < order.index("mdat") else 1)
EOF
}

for id in "${ids[@]}"; do
  for lang in en es uk; do
    f="$tmp/data1/media/narration/$id/$lang.m4a"
    if [[ ! -s $f ]]; then
      fail "missing $f"
      continue
    fi
    probe=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,channels,sample_rate \
      -show_entries format=duration,format_name -of default=noprint_wrappers=1 "$f")
    check "$lang narration of $id is AAC" grep -qx 'codec_name=aac' <<<"$probe"
    check "$lang narration of $id is mono" grep -qx 'channels=1' <<<"$probe"
    check "$lang narration of $id is an MP4 container" grep -q '^format_name=.*mp4' <<<"$probe"
    rate=$(sed -n 's/^sample_rate=//p' <<<"$probe")
    check "$lang narration of $id has a 22.05-44.1 kHz rate (got $rate)" test "$rate" -ge 22050 -a "$rate" -le 44100
    duration=$(sed -n 's/^duration=//p' <<<"$probe")
    check "$lang narration of $id lasts more than 1 s (got $duration)" awk -v d="$duration" 'BEGIN { exit !(d > 1) }'
    check "$lang narration of $id has its index before the audio" moov_before_mdat "$f"
  done
  pic="$tmp/data1/media/pictures/$id.jpg"
  check "picture of $id is a 1200x675 JPEG" grep -qx 'JPEG 1200x675' <(identify -format '%m %wx%h\n' "$pic" 2>/dev/null)
done
check "a run limited to articles writes no segment narration" test ! -e "$tmp/data1/media/narration/segments"

# Voices differ per language: the three narrations of one article are not the same audio.
a=${ids[0]}
check "en, es and uk narrations differ" test "$(sha256sum "$tmp/data1/media/narration/$a/"*.m4a | cut -d' ' -f1 | sort -u | wc -l)" -eq 3

# --- second run, same data dir: nothing is touched ----------------------------------------------
snapshot() { find "$1/media" -type f -printf '%P %i %T@\n' | sort; }
snapshot "$tmp/data1" >"$tmp/before"
run "$tmp/run2.log" "$tmp/data1" --only "$only"
check "rerun finds all 12 files present" \
  grep -q 'done: 12 files (12 present, 0 cached, 0 encoded, 0 drawn)' <(summary "$tmp/run2.log")
snapshot "$tmp/data1" >"$tmp/after"
check "rerun leaves files, inodes and mtimes alone" cmp -s "$tmp/before" "$tmp/after"

# --- third run, new data dir, same cache: everything comes from the cache -----------------------
run "$tmp/run3.log" "$tmp/data2" --only "$only"
check "a new data dir takes all 12 files from the cache" \
  grep -q 'done: 12 files (0 present, 12 cached, 0 encoded, 0 drawn)' <(summary "$tmp/run3.log")
check "the cached copies are the same bytes" diff -r "$tmp/data1/media" "$tmp/data2/media"

# --- edited text: only that narration is made again ---------------------------------------------
cp -r "$content" "$tmp/content"
file="$tmp/content/articles/science.json"
jq --arg id "$a" 'map(if .id == $id then .title_es = "Un título distinto para la prueba" else . end)' "$file" >"$file.new"
mv "$file.new" "$file"
old_es=$(sha256sum <"$tmp/data1/media/narration/$a/es.m4a")
run "$tmp/run4.log" "$tmp/data1" --only "$only" --content "$tmp/content"
check "an edited Spanish title re-encodes exactly one file" \
  grep -q 'done: 12 files (11 present, 0 cached, 1 encoded, 0 drawn)' <(summary "$tmp/run4.log")
check "the edited narration was replaced" test "$old_es" != "$(sha256sum <"$tmp/data1/media/narration/$a/es.m4a")"

# --- pruning: the narration of the old Spanish title is the only cache file nothing uses now -----
check "the cache holds 13 files before pruning" test "$(find "$XDG_CACHE_HOME" -type f | wc -l)" -eq 13
run "$tmp/run_prune.log" "$tmp/data1" --only "$only" --content "$tmp/content" --prune
check "pruning removes exactly the unused file" grep -q 'pruned 1 cache files' "$tmp/run_prune.log"
check "the cache holds the 12 files in use" test "$(find "$XDG_CACHE_HOME" -type f | wc -l)" -eq 12
check "pruning leaves the data dir complete" \
  grep -q 'done: 12 files (12 present, 0 cached, 0 encoded, 0 drawn)' <(summary "$tmp/run_prune.log")

# --- refused input ------------------------------------------------------------------------------
# shellcheck disable=SC2016 # the inner script expands its own arguments
check "--only refuses values that are not ids" \
  bash -c '! "$1" --only "x;y" "$2" 2>/dev/null' _ "$generate" "$tmp/data3"
evil="$tmp/evil"
cp -r "$content" "$evil"
jq --arg id "$a" 'map(if .id == $id then .narration.en = "narration/../../../escaped.m4a" else . end)' \
  "$evil/articles/science.json" >"$evil/new"
mv "$evil/new" "$evil/articles/science.json"
if "$generate" --only "$a" --content "$evil" "$tmp/data3/inner" 2>"$tmp/run5.log"; then
  fail "a storage path leaving the media dir is accepted"
fi
check "the refusal names the path" grep -q 'unsafe storage path' "$tmp/run5.log"
check "nothing was written outside the media dir" test ! -e "$tmp/data3/escaped.m4a" -a ! -e "$tmp/escaped.m4a"

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "media generator: all checks passed"
