#!/usr/bin/env bash
# Draws Vantrel's picture assets (logo, wordmarks, product mark, welcome
# background and the three onboarding artworks) and writes them to assets/.
#
# Every picture is drawn here as SVG, rasterised with rsvg-convert and
# finished with ImageMagick; the wordmark text is set in Inter. Output is
# stripped of timestamps, so running the script again rewrites the same bytes.
#
# Needs: rsvg-convert (librsvg2-bin), convert (imagemagick), awk, fc-list
# (fontconfig) and the Inter font (fonts-inter).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="$(cd "$here/.." && pwd)/assets"
mkdir -p "$out"

for tool in rsvg-convert convert awk fc-list; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "make_images: '$tool' is required but not installed" >&2
    exit 1
  fi
done

# Inter Bold for the wordmark: the exact file, so a missing font is an error
# rather than a silent fallback to some other face.
font="$(fc-list ':family=Inter:style=Bold' file | sed -n 's/: *$//p' | head -n1)"
if [ -z "$font" ] || [ ! -f "$font" ]; then
  echo "make_images: the Inter font (Bold) was not found; install fonts-inter" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Brand colours.
VIOLET='#6322E0'
PERIWINKLE='#7B91F8'
INK='#1A1A1A'

# The product mark on a 512x512 grid: a rounded "V" with two broadcast arcs
# above it. The V's apex is the arcs' common centre (256,440) and both arcs
# span the same 60 degrees as the V's arms, so the whole mark reads as one
# wedge of sound. Arms are 220 long, the arcs have radii 300 and 376.
mark_paths() {
  cat <<'EOF'
  <path d="M146 249.47 L256 440 L366 249.47" stroke-width="52"/>
  <path d="M106 180.19 A300 300 0 0 1 406 180.19" stroke-width="36"/>
  <path d="M68 114.37 A376 376 0 0 1 444 114.37" stroke-width="36"/>
EOF
}

# mark_group PAINT [TRANSFORM]: the mark stroked with PAINT.
mark_group() {
  local paint="$1" transform="${2:-}"
  echo "<g fill=\"none\" stroke=\"$paint\" stroke-linecap=\"round\" stroke-linejoin=\"round\"${transform:+ transform=\"$transform\"}>"
  mark_paths
  echo "</g>"
}

# Gradient used to paint the mark in brand colours: violet at the apex,
# periwinkle towards the outer arc.
mark_gradient() {
  cat <<EOF
<linearGradient id="markpaint" gradientUnits="userSpaceOnUse" x1="190" y1="470" x2="330" y2="50">
  <stop offset="0" stop-color="$VIOLET"/>
  <stop offset="1" stop-color="$PERIWINKLE"/>
</linearGradient>
EOF
}

# svg_open W H: opening tag of a W x H document.
svg_open() {
  echo "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"$1\" height=\"$2\" viewBox=\"0 0 $1 $2\">"
}

# rasterise SVG PNG: render at the document's own size.
rasterise() {
  rsvg-convert --format=png -o "$2" "$1"
}

# save_png SRC DEST [PNG32|PNG24]: strip metadata so reruns produce identical
# files. PNG24 drops the alpha channel for pictures that are fully opaque.
save_png() {
  convert "$1" -strip -define png:exclude-chunks=date,time -define png:compression-level=9 "${3:-PNG32}:$2"
}

# save_jpeg SRC DEST
save_jpeg() {
  convert "$1" -strip -background black -alpha remove -alpha off \
    -sampling-factor 4:2:0 -interlace JPEG -quality 85 "$2"
}

# ---------------------------------------------------------------------------
# Splash logo: the white mark on transparency.
{
  svg_open 512 512
  mark_group '#FFFFFF'
  echo "</svg>"
} >"$work/mark-white.svg"
rasterise "$work/mark-white.svg" "$work/mark-white.png"
# Every pixel white, only alpha varies: no dark fringe when the logo is scaled.
convert "$work/mark-white.png" -channel RGB -evaluate set 100% +channel "$work/mark-white-solid.png"
save_png "$work/mark-white-solid.png" "$out/transp-w.png"

# ---------------------------------------------------------------------------
# Square product mark: the white mark on a rounded square in the brand
# gradient. Same geometry as the desktop icon (a 112/128 square, corner
# radius 26/128), here at 512 px.
{
  svg_open 512 512
  cat <<EOF
<defs>
  <linearGradient id="tile" gradientUnits="userSpaceOnUse" x1="32" y1="32" x2="480" y2="480">
    <stop offset="0" stop-color="$VIOLET"/>
    <stop offset="1" stop-color="$PERIWINKLE"/>
  </linearGradient>
  <radialGradient id="sheen" gradientUnits="userSpaceOnUse" cx="150" cy="90" r="420">
    <stop offset="0" stop-color="#FFFFFF" stop-opacity="0.18"/>
    <stop offset="1" stop-color="#FFFFFF" stop-opacity="0"/>
  </radialGradient>
</defs>
<rect x="32" y="32" width="448" height="448" rx="104" fill="url(#tile)"/>
<rect x="32" y="32" width="448" height="448" rx="104" fill="url(#sheen)"/>
EOF
  # At 0.64 the mark sits well inside the tile with even margins.
  mark_group '#FFFFFF' 'translate(92.16 92.16) scale(0.64)'
  echo "</svg>"
} >"$work/tile.svg"
rasterise "$work/tile.svg" "$work/tile.png"
save_png "$work/tile.png" "$out/VTL2.png"

# ---------------------------------------------------------------------------
# Wordmarks: the mark in brand colours followed by "VANTREL" in Inter Bold.
{
  svg_open 512 512
  echo "<defs>"
  mark_gradient
  echo "</defs>"
  mark_group 'url(#markpaint)'
  echo "</svg>"
} >"$work/mark-colour.svg"
# Rendered at 2x and trimmed to the drawn pixels.
rsvg-convert --format=png -w 1024 -h 1024 -o "$work/mark-colour-big.png" "$work/mark-colour.svg"
convert "$work/mark-colour-big.png" -trim +repage -resize x210 "$work/mark-colour-trim.png"

# make_wordmark TEXT_COLOUR DEST
make_wordmark() {
  local colour="$1" dest="$2"
  # Set large, then scaled down so the letters stay smooth; cap height ends
  # up at a little over half the mark's height.
  convert -background none -fill "$colour" -font "$font" -pointsize 480 \
    -kerning 34 label:VANTREL -trim +repage -resize x116 "$work/text.png"
  convert -background none "$work/mark-colour-trim.png" \
    \( -size 64x10 xc:none \) "$work/text.png" -gravity center +append \
    -gravity center -resize '1120x240>' -extent 1200x300 "$work/wordmark.png"
  save_png "$work/wordmark.png" "$dest"
}
make_wordmark "$INK" "$out/VANTREL - lightversion.png"
make_wordmark '#FFFFFF' "$out/VANTREL - darkversion.png"

# ---------------------------------------------------------------------------
# Welcome background: dark portrait with soft colour fields and a band of
# thin flowing lines across the lower half.

# wave_lines N Y0 SPREAD W PHASE: N smooth lines across width W, one path
# each, centred on Y0 and fanning apart by SPREAD in the middle.
wave_lines() {
  awk -v n="$1" -v y0="$2" -v spread="$3" -v w="$4" -v ph="$5" 'BEGIN {
    pi = atan2(0, -1)
    for (j = 0; j < n; j++) {
      t = (n > 1) ? j / (n - 1) : 0
      d = ""
      for (x = -20; x <= w + 20; x += 8) {
        u = x / w
        y = y0 + sin(2 * pi * (u * 0.9 + ph) + t * 1.3) * (60 + 90 * t) \
               + sin(2 * pi * (u * 1.7 - ph) - t * 0.7) * 40 \
               + (t - 0.5) * spread * sin(pi * u)
        d = d sprintf("%s%.1f %.1f ", (x == -20) ? "M" : "L", x, y)
      }
      op = 0.10 + 0.35 * sin(pi * (0.15 + 0.7 * t))
      printf "<path d=\"%s\" stroke-opacity=\"%.3f\"/>\n", d, op
    }
  }'
}

{
  svg_open 1080 1920
  cat <<EOF
<defs>
  <linearGradient id="base" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#0E0B24"/>
    <stop offset="0.55" stop-color="#0A0819"/>
    <stop offset="1" stop-color="#06050F"/>
  </linearGradient>
  <radialGradient id="blobA" gradientUnits="userSpaceOnUse" cx="900" cy="330" r="760">
    <stop offset="0" stop-color="$VIOLET" stop-opacity="0.46"/>
    <stop offset="0.45" stop-color="$VIOLET" stop-opacity="0.16"/>
    <stop offset="1" stop-color="$VIOLET" stop-opacity="0"/>
  </radialGradient>
  <radialGradient id="blobB" gradientUnits="userSpaceOnUse" cx="120" cy="1480" r="720">
    <stop offset="0" stop-color="$PERIWINKLE" stop-opacity="0.30"/>
    <stop offset="0.5" stop-color="$PERIWINKLE" stop-opacity="0.09"/>
    <stop offset="1" stop-color="$PERIWINKLE" stop-opacity="0"/>
  </radialGradient>
  <radialGradient id="blobC" gradientUnits="userSpaceOnUse" cx="760" cy="1820" r="560">
    <stop offset="0" stop-color="$VIOLET" stop-opacity="0.32"/>
    <stop offset="1" stop-color="$VIOLET" stop-opacity="0"/>
  </radialGradient>
  <linearGradient id="lines" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="1080" y2="0">
    <stop offset="0" stop-color="$PERIWINKLE"/>
    <stop offset="0.5" stop-color="#B9A6FF"/>
    <stop offset="1" stop-color="$VIOLET"/>
  </linearGradient>
</defs>
<rect width="1080" height="1920" fill="url(#base)"/>
<rect width="1080" height="1920" fill="url(#blobA)"/>
<rect width="1080" height="1920" fill="url(#blobB)"/>
<rect width="1080" height="1920" fill="url(#blobC)"/>
<g fill="none" stroke="url(#lines)" stroke-width="2" stroke-linecap="round">
EOF
  wave_lines 14 1240 240 1080 0.12
  echo "</g>"
  echo "</svg>"
} >"$work/welcome.svg"
rasterise "$work/welcome.svg" "$work/welcome.png"
save_png "$work/welcome.png" "$out/welcomebackgorund.png" PNG24

# ---------------------------------------------------------------------------
# Onboarding artwork 1: a voice waveform, many thin traces under a bell-shaped
# envelope, with a soft glow beneath.

# waveform N: N traces across 1200 px centred on y=400.
waveform() {
  awk -v n="$1" 'BEGIN {
    pi = atan2(0, -1)
    for (j = 0; j < n; j++) {
      t = j / (n - 1)
      d = ""
      for (x = 0; x <= 1200; x += 4) {
        u = (x - 600) / 600
        env = exp(-(u * u) / 0.16) * 0.92 + 0.08
        y = 400 + env * (150 * sin(x * 0.0185 + t * 2.2) * cos(x * 0.0041 - t * 1.1) \
                       + 55 * sin(x * 0.047 - t * 3.0))
        d = d sprintf("%s%.1f %.1f ", (x == 0) ? "M" : "L", x, y)
      }
      op = 0.25 + 0.6 * sin(pi * t)
      printf "<path d=\"%s\" stroke-opacity=\"%.3f\"/>\n", d, op
    }
  }'
}

{
  svg_open 1200 800
  cat <<EOF
<defs>
  <radialGradient id="bg" gradientUnits="userSpaceOnUse" cx="600" cy="400" r="720">
    <stop offset="0" stop-color="#1C1346"/>
    <stop offset="1" stop-color="#08071A"/>
  </radialGradient>
  <linearGradient id="trace" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="1200" y2="0">
    <stop offset="0" stop-color="$VIOLET"/>
    <stop offset="0.5" stop-color="$PERIWINKLE"/>
    <stop offset="1" stop-color="$VIOLET"/>
  </linearGradient>
  <filter id="glow" x="-10%" y="-30%" width="120%" height="160%">
    <feGaussianBlur stdDeviation="14"/>
  </filter>
</defs>
<rect width="1200" height="800" fill="url(#bg)"/>
<g fill="none" stroke="url(#trace)" stroke-width="6" filter="url(#glow)" opacity="0.7">
EOF
  waveform 7
  echo "</g>"
  echo '<g fill="none" stroke="url(#trace)" stroke-width="2.2" stroke-linejoin="round">'
  waveform 16
  echo "</g>"
  echo "</svg>"
} >"$work/pic1.svg"
rasterise "$work/pic1.svg" "$work/pic1.png"
save_jpeg "$work/pic1.png" "$out/pic1.jpeg"

# ---------------------------------------------------------------------------
# Onboarding artwork 2: concentric radio rings spreading from a glowing disc
# that carries the mark.

rings() {
  awk 'BEGIN {
    for (k = 1; k <= 15; k++) {
      r = 70 + k * 44
      op = 0.85 * exp(-k * 0.17)
      sw = 4.5 - k * 0.2
      if (k % 3 == 2) {
        # every third ring is broken into signal pulses
        c = 2 * 3.14159265 * r
        seg = c / (10 + k * 2)
        printf "<circle r=\"%d\" stroke-width=\"%.2f\" stroke-opacity=\"%.3f\" stroke-dasharray=\"%.1f %.1f\"/>\n", r, sw, op, seg * 0.55, seg * 0.45
      } else {
        printf "<circle r=\"%d\" stroke-width=\"%.2f\" stroke-opacity=\"%.3f\"/>\n", r, sw, op
      }
    }
  }'
}

{
  svg_open 1200 800
  cat <<EOF
<defs>
  <linearGradient id="bg" x1="0" y1="0" x2="1" y2="1">
    <stop offset="0" stop-color="#130E33"/>
    <stop offset="1" stop-color="#07061A"/>
  </linearGradient>
  <radialGradient id="halo" gradientUnits="userSpaceOnUse" cx="600" cy="400" r="430">
    <stop offset="0" stop-color="$VIOLET" stop-opacity="0.55"/>
    <stop offset="0.5" stop-color="$VIOLET" stop-opacity="0.15"/>
    <stop offset="1" stop-color="$VIOLET" stop-opacity="0"/>
  </radialGradient>
  <radialGradient id="ring" gradientUnits="userSpaceOnUse" cx="0" cy="0" r="760">
    <stop offset="0" stop-color="#C9D2FF"/>
    <stop offset="0.25" stop-color="$PERIWINKLE"/>
    <stop offset="1" stop-color="$VIOLET"/>
  </radialGradient>
  <linearGradient id="disc" gradientUnits="userSpaceOnUse" x1="-80" y1="-80" x2="80" y2="80">
    <stop offset="0" stop-color="$VIOLET"/>
    <stop offset="1" stop-color="$PERIWINKLE"/>
  </linearGradient>
  <filter id="soft" x="-50%" y="-50%" width="200%" height="200%">
    <feGaussianBlur stdDeviation="22"/>
  </filter>
</defs>
<rect width="1200" height="800" fill="url(#bg)"/>
<rect width="1200" height="800" fill="url(#halo)"/>
<g transform="translate(600 400)">
  <g fill="none" stroke="url(#ring)">
EOF
  rings
  cat <<EOF
  </g>
  <circle r="92" fill="$PERIWINKLE" opacity="0.55" filter="url(#soft)"/>
  <circle r="78" fill="url(#disc)"/>
  <circle r="78" fill="none" stroke="#FFFFFF" stroke-opacity="0.35" stroke-width="2"/>
EOF
  mark_group '#FFFFFF' 'scale(0.19) translate(-256 -256)'
  cat <<EOF
</g>
</svg>
EOF
} >"$work/pic2.svg"
rasterise "$work/pic2.svg" "$work/pic2.png"
save_jpeg "$work/pic2.png" "$out/pic2.jpeg"

# ---------------------------------------------------------------------------
# Onboarding artwork 3: flowing ribbons, each woven from many fine curves
# that follow one centre curve while the band turns about it.

# ribbon N WIDTH PHASE TURNS X0 Y0 X1 Y1 X2 Y2 X3 Y3: N lines spread across
# WIDTH along the cubic centre curve; the band's facing angle starts at PHASE
# (radians) and turns TURNS half-turns along its length.
ribbon() {
  awk -v n="$1" -v w="$2" -v ph="$3" -v turns="$4" -v pts="${*:5}" 'BEGIN {
    pi = atan2(0, -1)
    split(pts, p, " ")
    steps = 90
    for (j = 0; j < n; j++) {
      s = j / (n - 1) - 0.5
      d = ""
      for (i = 0; i <= steps; i++) {
        t = i / steps
        a = (1 - t) ^ 3; b = 3 * t * (1 - t) ^ 2; c = 3 * t * t * (1 - t); e = t ^ 3
        cx = a * p[1] + b * p[3] + c * p[5] + e * p[7]
        cy = a * p[2] + b * p[4] + c * p[6] + e * p[8]
        ang = ph + turns * pi * t
        x = cx + s * w * 0.45 * sin(ang)
        y = cy + s * w * cos(ang)
        d = d sprintf("%s%.1f %.1f ", (i == 0) ? "M" : "L", x, y)
      }
      printf "<path d=\"%s\" stroke-opacity=\"%.3f\"/>\n", d, 0.3 + 0.55 * cos(pi * s)
    }
  }'
}

{
  svg_open 1200 800
  cat <<EOF
<defs>
  <linearGradient id="bg" x1="0" y1="0" x2="1" y2="1">
    <stop offset="0" stop-color="#0A0820"/>
    <stop offset="1" stop-color="#150F38"/>
  </linearGradient>
  <radialGradient id="warm" gradientUnits="userSpaceOnUse" cx="320" cy="620" r="520">
    <stop offset="0" stop-color="$VIOLET" stop-opacity="0.45"/>
    <stop offset="1" stop-color="$VIOLET" stop-opacity="0"/>
  </radialGradient>
  <radialGradient id="cool" gradientUnits="userSpaceOnUse" cx="930" cy="180" r="480">
    <stop offset="0" stop-color="$PERIWINKLE" stop-opacity="0.30"/>
    <stop offset="1" stop-color="$PERIWINKLE" stop-opacity="0"/>
  </radialGradient>
  <linearGradient id="ribA" gradientUnits="userSpaceOnUse" x1="0" y1="700" x2="1200" y2="100">
    <stop offset="0" stop-color="$VIOLET"/>
    <stop offset="0.6" stop-color="$PERIWINKLE"/>
    <stop offset="1" stop-color="#D4DAFF"/>
  </linearGradient>
  <linearGradient id="ribB" gradientUnits="userSpaceOnUse" x1="0" y1="100" x2="1200" y2="700">
    <stop offset="0" stop-color="$PERIWINKLE"/>
    <stop offset="1" stop-color="$VIOLET"/>
  </linearGradient>
</defs>
<rect width="1200" height="800" fill="url(#bg)"/>
<rect width="1200" height="800" fill="url(#warm)"/>
<rect width="1200" height="800" fill="url(#cool)"/>
<g fill="none" stroke="url(#ribB)" stroke-width="1.2">
EOF
  ribbon 44 170 0.3 1.1  -60 230  360 80  760 520  1260 440
  echo '</g>'
  echo '<g fill="none" stroke="url(#ribA)" stroke-width="1.5">'
  ribbon 60 210 -0.4 1.3  -80 660  320 760  760 360  1280 200
  echo '</g>'
  echo '<g fill="none" stroke="url(#ribA)" stroke-width="1" opacity="0.6">'
  ribbon 32 120 1.0 0.9  200 900  520 700  900 860  1290 660
  echo '</g>'
  echo "</svg>"
} >"$work/pic3.svg"
rasterise "$work/pic3.svg" "$work/pic3.png"
save_jpeg "$work/pic3.png" "$out/pic3.jpeg"

echo "make_images: wrote assets to $out"
