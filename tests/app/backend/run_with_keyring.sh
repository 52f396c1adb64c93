#!/bin/sh
# Runs a test binary on a private session bus with a throw-away gnome-keyring, all under a
# temporary HOME, so the tests never touch the keyring of whoever runs them.
set -eu
test_binary="$1"
shift
if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
  echo "dbus-run-session or gnome-keyring-daemon missing; skipping" >&2
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/data" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export VANTREL_TEST_PRIVATE_KEYRING=1
# shellcheck disable=SC2016 # the inner shell expands its own arguments
dbus-run-session -- sh -c '
  printf "%s" "throw-away" | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  exec "$0" "$@"' "$test_binary" "$@"
