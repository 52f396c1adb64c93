#!/usr/bin/env bash
# Builds the Debian package from the install rules, unpacks it into a scratch root and checks it
# the way a user's machine would use it: the files where the file-system conventions put them, the
# launcher finding its private libraries and data relative to itself (not in the build tree), a
# start to the first frame and a clean exit, valid desktop data, and lintian without errors.
set -euo pipefail
BUILD_DIR=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
passed=0
ok() { echo "PASS: $*"; passed=$((passed + 1)); }

cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$WORK/out" >"$WORK/cpack.log" 2>&1 ||
  { cat "$WORK/cpack.log"; fail "cpack could not build the package"; }
deb=$(find "$WORK/out" -maxdepth 1 -name 'vantrel_*.deb' | head -n1)
[ -n "$deb" ] || { cat "$WORK/cpack.log"; fail "no vantrel_*.deb was written"; }
ok "package built: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

depends=$(dpkg-deb -f "$deb" Depends)
for need in libgtkmm-3.0-1v5 libsoup-3.0-0 libgstreamer1.0-0 libsecret-1-0 gstreamer1.0-plugins-good \
            gstreamer1.0-libav glib-networking; do
  case ", $depends," in
    *", $need"[\ ,\(]*) ;;
    *) fail "Depends does not name $need: $depends" ;;
  esac
done
ok "Depends names the toolkit, HTTP, audio, keyring and plug-in packages"
if dpkg-deb -c "$deb" | grep -Eq '(bin/(bench_|.*_test)|local_gateway|/include/)'; then
  fail "the package carries tests, benchmarks, the local backend or headers"
fi
ok "no tests, benchmarks, local backend or headers in the package"

ROOT="$WORK/root"
dpkg-deb -x "$deb" "$ROOT"
for f in usr/bin/vantrel usr/lib/vantrel/libvantrel_app.so usr/lib/vantrel/libvantrel_engine.so \
         usr/share/vantrel/assets/VTL2.png usr/share/vantrel/assets/transp-w.png \
         usr/share/applications/com.vantrelhq.vantrel.desktop \
         usr/share/metainfo/com.vantrelhq.vantrel.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/com.vantrelhq.vantrel.svg \
         usr/share/doc/vantrel/copyright usr/share/doc/vantrel/changelog.gz; do
  [ -e "$ROOT/$f" ] || fail "missing from the package: /$f"
done
[ -n "$(find "$ROOT/usr/share/vantrel/assets/audio" -name '*.mp3' -o -name '*.wav' | head -n1)" ] ||
  fail "no audio assets under /usr/share/vantrel/assets/audio"
ok "files laid out under /usr as the conventions say"

runpath=$(readelf -d "$ROOT/usr/bin/vantrel" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
# shellcheck disable=SC2016 # the literal $ORIGIN the loader expands
[ "$runpath" = '$ORIGIN/../lib/vantrel' ] || fail "launcher RUNPATH is '$runpath'"
engine=$(ldd "$ROOT/usr/bin/vantrel" | awk '/libvantrel_engine.so/ {print $3}')
[ "$engine" = "$ROOT/usr/bin/../lib/vantrel/libvantrel_engine.so" ] ||
  fail "launcher resolves the engine to '$engine'"
ok "launcher finds its private libraries through \$ORIGIN/../lib/vantrel"

grep -q '^MimeType=.*x-scheme-handler/vantrel;' "$ROOT/usr/share/applications/com.vantrelhq.vantrel.desktop" ||
  fail "installed desktop entry does not handle vantrel: links"
desktop-file-validate "$ROOT/usr/share/applications/com.vantrelhq.vantrel.desktop" ||
  fail "desktop-file-validate rejects the installed entry"
appstreamcli validate --no-net --no-color "$ROOT/usr/share/metainfo/com.vantrelhq.vantrel.metainfo.xml" \
  >"$WORK/asv.log" 2>&1 || { cat "$WORK/asv.log"; fail "appstreamcli rejects the installed metainfo"; }
ok "installed desktop entry and metainfo validate"

# The installed program, started from a directory without a build tree, against a backend that
# does not answer: it must reach its first frame and quit cleanly.
export XDG_DATA_HOME="$WORK/home/data" XDG_CACHE_HOME="$WORK/home/cache" XDG_CONFIG_HOME="$WORK/home/config"
(cd "$WORK" && env -u VANTREL_DATA_DIR VANTREL_EXIT_AFTER_FIRST_FRAME=1 \
   VANTREL_BACKEND_URL=http://127.0.0.1:9 VANTREL_BACKEND_KEY=package-test-key \
   timeout 60 "$ROOT/usr/bin/vantrel" >"$WORK/run.log" 2>&1) || {
  cat "$WORK/run.log"; fail "the installed program did not exit cleanly"; }
grep -q '^\[Engine\] Could not start the app library' "$WORK/run.log" &&
  { cat "$WORK/run.log"; fail "the installed program could not load its app library"; }
grep -q '^✅ ' "$WORK/run.log" || { cat "$WORK/run.log"; fail "the app library logged no start-up step"; }
grep -qx '\[Engine\] First frame painted' "$WORK/run.log" || { cat "$WORK/run.log"; fail "no first frame"; }
ok "installed program reaches its first frame and exits 0"

if command -v lintian >/dev/null 2>&1; then
  lintian --no-tag-display-limit "$deb" >"$WORK/lintian.log" 2>&1 || true
  cat "$WORK/lintian.log"
  if grep -q '^E: ' "$WORK/lintian.log"; then fail "lintian reports errors"; fi
  ok "lintian reports no errors"
else
  fail "lintian is not installed (scripts/setup installs it)"
fi

echo "$passed passed, 0 failed"
