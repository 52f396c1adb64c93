#!/usr/bin/env bash
# Checks Vantrel's desktop integration data: the .desktop entry, the AppStream
# metainfo and both icons. Prints one PASS/FAIL line per check and exits
# non-zero if any check fails.
#
# Needs: desktop-file-validate (desktop-file-utils), appstreamcli (appstream),
# rsvg-convert (librsvg2-bin) and identify (imagemagick).
set -uo pipefail

APP_ID="com.vantrelhq.vantrel"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
desktop="$here/$APP_ID.desktop"
metainfo="$here/$APP_ID.metainfo.xml"
icon="$here/icons/hicolor/scalable/apps/$APP_ID.svg"
symbolic="$here/icons/hicolor/symbolic/apps/$APP_ID-symbolic.svg"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

passed=0
failed=0

pass() {
  echo "PASS: $1"
  passed=$((passed + 1))
}

fail() {
  echo "FAIL: $1"
  shift
  local line
  for line in "$@"; do
    [ -n "$line" ] && echo "      $line"
  done
  failed=$((failed + 1))
}

# Prints the indented tool output under a verdict, for context.
show() {
  [ -s "$1" ] && sed 's/^/      /' "$1"
  return 0
}

have() {
  command -v "$1" >/dev/null 2>&1
}

# Value of KEY in the [Desktop Entry] group of the desktop file.
desktop_value() {
  awk -v key="$1" '
    /^\[/ { in_entry = ($0 == "[Desktop Entry]"); next }
    in_entry && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
  ' "$desktop"
}

# Text of the first <TAG ...>text</TAG> in the metainfo file.
metainfo_tag() {
  sed -n "s:.*<$1\\( [^>]*\\)\\{0,1\\}>\\([^<]*\\)</$1>.*:\\2:p" "$metainfo" | head -n1
}

# --- the files are where the build expects them ------------------------------
for f in "$desktop" "$metainfo" "$icon" "$symbolic"; do
  if [ -f "$f" ]; then
    pass "present: ${f#"$here"/}"
  else
    fail "missing: ${f#"$here"/}"
  fi
done

# --- desktop entry --------------------------------------------------------------
if ! have desktop-file-validate; then
  fail "desktop-file-validate is not installed (package desktop-file-utils)"
elif [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" >"$tmp/dfv.txt" 2>&1
  rc=$?
  # Hints are advice only; errors and warnings fail the check.
  if [ "$rc" -eq 0 ] && ! grep -Eq ': (error|warning):' "$tmp/dfv.txt"; then
    pass "desktop-file-validate accepts $APP_ID.desktop"
    show "$tmp/dfv.txt"
  else
    fail "desktop-file-validate rejects $APP_ID.desktop (exit $rc)"
    show "$tmp/dfv.txt"
  fi
fi

# --- AppStream metainfo ---------------------------------------------------------
if ! have appstreamcli; then
  fail "appstreamcli is not installed (package appstream)"
elif [ -f "$metainfo" ]; then
  appstreamcli validate --no-net --no-color "$metainfo" >"$tmp/asv.txt" 2>&1
  rc=$?
  # E: and W: lines are errors and warnings; I: and P: notes are accepted.
  if [ "$rc" -eq 0 ] && ! grep -Eq '^[[:space:]]*[EW]: ' "$tmp/asv.txt"; then
    pass "appstreamcli validate accepts $APP_ID.metainfo.xml"
    show "$tmp/asv.txt"
  else
    fail "appstreamcli validate reports errors or warnings (exit $rc)"
    show "$tmp/asv.txt"
  fi
fi

# --- icons render at their intended size ------------------------------------------
# check_svg FILE WIDTH HEIGHT: the SVG renders, at WIDTH x HEIGHT, and draws
# something (a parse failure or an empty drawing both fail).
check_svg() {
  local svg="$1" want="$2x$3" name="${1#"$here"/}" png size coverage
  png="$tmp/$(basename "$svg").png"
  if ! have rsvg-convert; then
    fail "$name: rsvg-convert is not installed (package librsvg2-bin)"
    return
  fi
  if ! rsvg-convert --format=png -o "$png" "$svg" 2>"$tmp/rsvg.txt"; then
    fail "$name does not render" "$(cat "$tmp/rsvg.txt")"
    return
  fi
  size="$(identify -format '%wx%h' "$png" 2>/dev/null)"
  if [ "$size" != "$want" ]; then
    fail "$name renders at ${size:-unknown size}, expected $want"
    return
  fi
  # Share of the canvas covered by drawing, in percent.
  coverage="$(convert "$png" -alpha extract -format '%[fx:round(100*mean)]' info: 2>/dev/null)"
  if [ -z "$coverage" ] || [ "$coverage" -lt 5 ]; then
    fail "$name renders almost nothing (coverage ${coverage:-unknown}%)"
    return
  fi
  pass "$name renders at $want ($coverage% covered)"
}

if ! have identify || ! have convert; then
  fail "ImageMagick (identify, convert) is not installed (package imagemagick)"
else
  [ -f "$icon" ] && check_svg "$icon" 128 128
  [ -f "$symbolic" ] && check_svg "$symbolic" 16 16
fi

# A symbolic icon is recoloured by the theme: one flat colour, no gradients,
# and filled shapes rather than strokes.
if [ -f "$symbolic" ]; then
  colours="$(grep -Eo '(fill|stroke|stop-color)="[^"]*"|(fill|stroke|stop-color): *[^;"]+' "$symbolic" |
    sed -E 's/^[a-z-]+[=:] *"?//; s/"$//' | tr 'A-F' 'a-f' | sort -u | grep -v '^none$' | tr '\n' ' ')"
  if grep -Eq '<(linear|radial)Gradient|<image|stroke=' "$symbolic"; then
    fail "symbolic icon uses gradients, images or strokes"
  elif [ "$colours" != "#2e3436 " ]; then
    fail "symbolic icon must use only #2e3436, found: ${colours:-no colour}"
  else
    pass "symbolic icon is flat #2e3436"
  fi
fi

# --- every file agrees on the application id ----------------------------------------
if [ -f "$desktop" ] && [ -f "$metainfo" ]; then
  # check_equal WHAT ACTUAL EXPECTED
  check_equal() {
    if [ "$2" = "$3" ]; then
      pass "$1 is '$3'"
    else
      fail "$1 is '$2', expected '$3'"
    fi
  }
  check_equal "desktop Icon" "$(desktop_value Icon)" "$APP_ID"
  check_equal "desktop StartupWMClass" "$(desktop_value StartupWMClass)" "$APP_ID"
  check_equal "metainfo id" "$(metainfo_tag id)" "$APP_ID"
  check_equal "metainfo launchable" "$(metainfo_tag launchable)" "$APP_ID.desktop"
  if grep -q '<launchable type="desktop-id">' "$metainfo"; then
    pass "metainfo launchable is a desktop-id"
  else
    fail "metainfo launchable is not of type desktop-id"
  fi
  # The installer rewrites Exec's first word to the launcher's full path, so
  # it has to be exactly the program name.
  exec_line="$(desktop_value Exec)"
  check_equal "first word of desktop Exec" "${exec_line%% *}" "vantrel"
  case ";$(desktop_value MimeType)" in
    *";x-scheme-handler/vantrel;"*) pass "desktop MimeType handles vantrel: links" ;;
    *) fail "desktop MimeType does not include x-scheme-handler/vantrel" ;;
  esac
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
