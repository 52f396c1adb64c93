#!/usr/bin/env bash
# Makes Vantrel's radio sounds and writes them to assets/audio/:
#   music/bgm_1.m4a … bgm_16.m4a            looping music beds (22–36 s) that sit under a voice
#   intros/intro_1..5.wav, intro_6..17.mp3  short jingles (2–4 s) before a story
#   digest_openings/open-1.m4a … open-11.m4a station openers (5–9 s): jingle + spoken "Vantrel"
#
# Everything is synthesised here with sox (pads, plucked arpeggios, bells), the ident is spoken
# by espeak-ng, and ffmpeg encodes AAC and MP3. Each file is levelled to a common RMS so no clip
# jumps out, and every file starts and ends at silence with short fades so the music beds loop
# without a click.
#
# Usage: tools/make_audio.sh [intros] [openers] [beds]   (no argument: all three)
#
# Needs: sox, ffmpeg (aac, libmp3lame), espeak-ng, awk.
set -euo pipefail
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(intros openers beds)
wants() { [[ " ${parts[*]} " == *" $1 "* ]]; }

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="$(cd "$here/.." && pwd)/assets/audio"
for tool in sox ffmpeg espeak-ng awk; do
  command -v "$tool" >/dev/null 2>&1 || { echo "make_audio: '$tool' is required" >&2; exit 1; }
done
mkdir -p "$out/music" "$out/intros" "$out/digest_openings"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

RATE=32000
# Target loudness (RMS, dBFS) for each kind; the beds are quieter, the app lowers them further.
BED_RMS=-24
CLIP_RMS=-21

# Frequency of a MIDI note number.
hz() { awk -v n="$1" 'BEGIN { printf "%.3f", 440 * 2 ^ ((n - 69) / 12) }'; }

# RMS level of a file in dBFS.
rms_db() { sox "$1" -n stats 2>&1 | awk '/RMS lev dB/ { print $4 }'; }
peak_db() { sox "$1" -n stats 2>&1 | awk '/Pk lev dB/ { print $4 }'; }

# level IN OUT TARGET_RMS: gain to the target RMS; a fast limiter catches the few peaks that
# would then pass -6 dBFS: AAC and MP3 overshoot sharp attacks by a few dB when decoded.
level() {
  local gain
  gain=$(awk -v t="$3" -v r="$(rms_db "$1")" 'BEGIN { printf "%.2f", t - r }')
  sox "$1" "$2" gain "$gain" compand 0.001,0.08 -90,-90,-10,-10,0,-6 0 -90 0.002
}

# pad OUT SECONDS NOTE...: a soft chord (sine + triangle an octave down), slow swell in and out.
pad() {
  local file=$1 len=$2; shift 2
  local args=() n
  for n in "$@"; do args+=(sin "$(hz "$n")"); done
  sox -n -r $RATE -c 1 "$work/pad_hi.wav" synth "$len" "${args[@]}" \
    tremolo 0.3 12 gain -12
  args=()
  for n in "$@"; do args+=(triangle "$(hz $((n - 12)))"); done
  sox -n -r $RATE -c 1 "$work/pad_lo.wav" synth "$len" "${args[@]}" lowpass 900 gain -16
  local swell
  swell=$(awk -v l="$len" 'BEGIN { printf "%.2f", l * 0.35 }')
  sox -m "$work/pad_hi.wav" "$work/pad_lo.wav" "$file" fade q "$swell" "$len" "$swell"
}

# arp OUT STEP_SECONDS REPEATS NOTE...: plucked notes in turn, each ringing out.
arp() {
  local file=$1 step=$2 reps=$3; shift 3
  local chain=() r n first=1
  for ((r = 0; r < reps; r++)); do
    for n in "$@"; do
      [ $first -eq 1 ] || chain+=(:)
      first=0
      chain+=(synth "$step" pluck "$(hz "$n")" fade 0.005 "$step" 0.05)
    done
  done
  sox -n -r $RATE -c 1 "$file" "${chain[@]}"
}

# bell OUT SECONDS NOTE: a bell-like partial mix with a long decay.
bell() {
  local f
  f=$(hz "$3")
  sox -n -r $RATE -c 1 "$1" synth "$2" sin "$f" sin "$(awk -v f="$f" 'BEGIN{print f*2.76}')" \
    sin "$(awk -v f="$f" 'BEGIN{print f*5.4}')" fade l 0.003 "$2" "$2" gain -6
}

# Chord shapes (semitones above the root) and progressions (scale degrees as root offsets).
declare -a PROGRESSIONS=(
  "0:0,4,7,11 9:0,3,7,10 5:0,4,7,11 7:0,4,7,9"
  "0:0,3,7,10 8:0,4,7,11 3:0,4,7,9 10:0,4,7,9"
  "0:0,4,7,14 5:0,4,7,14 9:0,3,7,14 7:0,5,7,14"
  "0:0,7,11,16 4:0,3,7,10 5:0,4,7,11 5:0,3,7,10"
)

# bed N: music bed number N (1–16), distinct key, tempo, progression and colour.
bed() {
  local n=$1
  local root=$((45 + (n * 5) % 12))                       # A2 … G#3 around the circle
  local prog=${PROGRESSIONS[$(((n - 1) % 4))]}
  local chord_len
  chord_len=$(awk -v n="$n" 'BEGIN { printf "%.2f", 5.6 + (n % 5) * 0.8 }')   # 5.6–8.8 s
  local step
  step=$(awk -v c="$chord_len" -v n="$n" 'BEGIN { d = (n % 2) ? 8 : 6; printf "%.4f", c / d / 2 }')
  local parts=() i=0 chord deg shape notes=() s
  for chord in $prog; do
    deg=${chord%%:*}
    shape=${chord#*:}
    notes=()
    for s in ${shape//,/ }; do notes+=($((root + 12 + deg + s))); done
    pad "$work/c_pad.wav" "$chord_len" "${notes[@]}"
    # The arpeggio sits an octave above the pad, every other bed goes down instead of up.
    local arpnotes=()
    for s in ${shape//,/ }; do arpnotes+=($((root + 24 + deg + s))); done
    if ((n % 2 == 0)); then mapfile -t arpnotes < <(printf '%s\n' "${arpnotes[@]}" | sort -rn); fi
    local per=${#arpnotes[@]}
    local reps
    reps=$(awk -v c="$chord_len" -v s="$step" -v p="$per" 'BEGIN { printf "%d", c / s / p }')
    arp "$work/c_arp.wav" "$step" "$reps" "${arpnotes[@]}"
    sox "$work/c_arp.wav" "$work/c_arp2.wav" pad 0 "$chord_len" trim 0 "$chord_len" \
      lowpass 2500 gain -15 fade t 0.01 "$chord_len" 0.3
    sox -m "$work/c_pad.wav" "$work/c_arp2.wav" "$work/chord_$i.wav"
    parts+=("$work/chord_$i.wav")
    i=$((i + 1))
  done
  sox "${parts[@]}" "$work/bed_raw.wav"
  # Loop point: the file starts and ends at silence (the pads swell from and to zero).
  sox "$work/bed_raw.wav" "$work/bed_f.wav" highpass 60 fade t 0.05 "$(soxi -D "$work/bed_raw.wav")" 0.05
  level "$work/bed_f.wav" "$work/bed_l.wav" "$BED_RMS"
  ffmpeg -loglevel error -y -i "$work/bed_l.wav" -ac 1 -ar $RATE -c:a aac -b:a 40k \
    -map_metadata -1 -fflags +bitexact -flags:a +bitexact "$out/music/bgm_$n.m4a"
}

# jingle OUT N: a 2–3 s motif (plucks over a bell and a short pad), distinct per N.
jingle() {
  local file=$1 n=$2
  local root=$((57 + (n * 7) % 12))
  local shapes=("0 4 7 12" "0 7 12 16" "0 5 9 12" "0 4 9 14" "0 3 7 10" "0 2 7 12" "0 7 11 14")
  local shape
  read -r -a shape <<<"${shapes[$((n % 7))]}"
  local step
  step=$(awk -v n="$n" 'BEGIN { printf "%.3f", 0.11 + (n % 4) * 0.025 }')
  local notes=() s
  for s in "${shape[@]}"; do notes+=($((root + s))); done
  arp "$work/j_arp.wav" "$step" 1 "${notes[@]}"
  local last=$((root + shape[3] + 12))
  bell "$work/j_bell.wav" 1.8 "$last"
  pad "$work/j_pad.wav" 2.6 $((root - 12)) $((root - 5)) $((root + 4))
  local arplen
  arplen=$(awk -v s="$step" 'BEGIN { printf "%.3f", s * 4 }')
  sox "$work/j_bell.wav" "$work/j_bell2.wav" pad "$arplen" 0
  sox -m -v 1.0 "$work/j_arp.wav" -v 0.8 "$work/j_bell2.wav" -v 0.9 "$work/j_pad.wav" "$work/j_mix.wav"
  local len
  len=$(awk -v n="$n" 'BEGIN { printf "%.1f", 2.6 + (n % 4) * 0.3 }')   # 2.6–3.5 s
  sox "$work/j_mix.wav" "$work/j_rev.wav" highpass 80 reverb 30 50 60 pad 0 1
  # 30 ms of silence and a 20 ms fade-in: a lossy encoder smears a sharp first attack into the
  # very first samples, which would click.
  sox "$work/j_rev.wav" "$file" trim 0 "$len" fade t 0.02 "$len" 0.6 pad 0.03 0
}

# Intro clips: 2–4 s jingles.
wants intros && for n in $(seq 1 17); do
  jingle "$work/intro.wav" "$n"
  level "$work/intro.wav" "$work/intro_l.wav" "$CLIP_RMS"
  if ((n <= 5)); then
    sox "$work/intro_l.wav" -r 22050 -b 16 -c 1 "$out/intros/intro_$n.wav"
  else
    ffmpeg -loglevel error -y -i "$work/intro_l.wav" -ac 1 -ar 22050 -c:a libmp3lame -b:a 48k \
      -map_metadata -1 -write_xing 1 -id3v2_version 0 "$out/intros/intro_$n.mp3"
  fi
done

# Station openers: a jingle, then the spoken ident over a held pad, then a bell tail.
voices=("en-us" "en-gb" "en-us+f3" "en-gb-x-rp" "en-us+m3" "en-gb+f2" "en-us+f4" "en-gb-x-rp+m2"
        "en-us+f2" "en-gb+m4" "en-us+m1")
wants openers && for n in $(seq 1 11); do
  jingle "$work/o_j.wav" $((n + 20))
  v=${voices[$((n - 1))]}
  espeak-ng -v "$v" -s 140 -p $((40 + (n * 3) % 20)) -w "$work/o_voice_raw.wav" "Vantrel"
  sox "$work/o_voice_raw.wav" -r $RATE -c 1 "$work/o_voice.wav" highpass 90 gain -n -3 \
    reverb 15 50 30 pad 2.0 0
  root=$((50 + (n * 5) % 12))
  len=$(awk -v n="$n" 'BEGIN { printf "%.1f", 5.5 + (n % 4) * 0.8 }')   # 5.5–7.9 s
  pad "$work/o_pad.wav" "$len" "$root" $((root + 7)) $((root + 12)) $((root + 16))
  bell "$work/o_bell.wav" 2.5 $((root + 24))
  tail_at=$(awk -v l="$len" 'BEGIN { printf "%.2f", l - 2.6 }')
  sox "$work/o_bell.wav" "$work/o_bell2.wav" pad "$tail_at" 0
  sox -m -v 0.9 "$work/o_j.wav" -v 1.6 "$work/o_voice.wav" -v 0.7 "$work/o_pad.wav" \
    -v 0.5 "$work/o_bell2.wav" "$work/o_mix.wav"
  sox "$work/o_mix.wav" "$work/o_trim.wav" trim 0 "$len" fade t 0.02 "$len" 0.8 pad 0.03 0
  level "$work/o_trim.wav" "$work/o_l.wav" "$CLIP_RMS"
  ffmpeg -loglevel error -y -i "$work/o_l.wav" -ac 1 -ar $RATE -c:a aac -b:a 48k \
    -map_metadata -1 -fflags +bitexact -flags:a +bitexact "$out/digest_openings/open-$n.m4a"
done

# Music beds last: they take the longest.
wants beds && for n in $(seq 1 16); do bed "$n"; done

echo "make_audio: wrote $(find "$out" -type f | wc -l) files, $(du -sh "$out" | cut -f1)"
