#!/usr/bin/env bash
# Listens to assets/audio/ the way a script can: for every file prints its length, RMS and peak
# level, and the peak of its first and last millisecond (a loop point or a clip edge must be near
# silence, or it clicks). Exits non-zero when a file falls outside its kind's length range, its
# RMS strays more than 1.5 dB from its kind's median, it clips, or an edge is loud.
#
# Needs: sox, ffmpeg, awk.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir="$(cd "$here/.." && pwd)/assets/audio"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

stat_of() { sox "$1" -n "${@:2}" stats 2>&1; }
# Prints: length rms peak first1ms last1ms
measure() {
  ffmpeg -loglevel error -y -i "$1" -ac 1 -c:a pcm_s16le "$work/x.wav"
  local len rms pk head tail
  len=$(soxi -D "$work/x.wav")
  rms=$(stat_of "$work/x.wav" | awk '/RMS lev dB/ { print $4 }')
  pk=$(stat_of "$work/x.wav" | awk '/Pk lev dB/ { print $4 }')
  head=$(stat_of "$work/x.wav" trim 0 0.001 | awk '/Pk lev dB/ { print $4 }')
  tail=$(stat_of "$work/x.wav" reverse trim 0 0.001 | awk '/Pk lev dB/ { print $4 }')
  echo "$len $rms $pk $head $tail"
}

status=0
# kind: glob, shortest s, longest s, loudest edge dBFS
check_kind() {
  local name=$1 min=$2 max=$3 edge=$4; shift 4
  local f rows=()
  for f in "$@"; do rows+=("$(basename "$f") $(measure "$f")"); done
  local median
  median=$(printf '%s\n' "${rows[@]}" | awk '{ print $3 }' | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  echo "== $name (${#rows[@]} files, median RMS $median dBFS)"
  printf '%-16s %7s %7s %7s %8s %8s\n' file length rms peak first1ms last1ms
  local row
  for row in "${rows[@]}"; do
    # shellcheck disable=SC2086 # split the row into its fields
    set -- $row
    local problem
    problem=$(awk -v l="$2" -v r="$3" -v p="$4" -v h="$5" -v t="$6" -v lo="$min" -v hi="$max" \
      -v m="$median" -v e="$edge" 'BEGIN {
        if (h == "-inf") h = -200; if (t == "-inf") t = -200;
        if (l < lo || l > hi) print "length";
        else if (r - m > 1.5 || m - r > 1.5) print "level";
        else if (p > -0.1) print "clips";
        else if (h > e || t > e) print "edge" }')
    printf '%-16s %7.2f %7s %7s %8s %8s %s\n' "$1" "$2" "$3" "$4" "$5" "$6" "${problem:+<- $problem}"
    [ -z "$problem" ] || status=1
  done
}

check_kind "music beds" 20 40 -40 "$dir"/music/bgm_*.m4a
check_kind "intro clips" 2 4 -30 "$dir"/intros/intro_*
check_kind "station openers" 5 9 -30 "$dir"/digest_openings/open-*.m4a
echo "total $(du -sh "$dir" | cut -f1)"
exit $status
