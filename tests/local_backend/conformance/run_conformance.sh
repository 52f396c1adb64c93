#!/usr/bin/env bash
# Runs the conformance suite: the official JavaScript auth and REST clients against two private
# local backend instances started from this checkout with the given gateway binary.
# Usage: run_conformance.sh GATEWAY_BINARY
# The npm packages come from this folder's node_modules, which scripts/setup fills once from
# package-lock.json; the run itself needs no network.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../../.." && pwd)"
GATEWAY="${1:?usage: run_conformance.sh GATEWAY_BINARY}"

if ! command -v node >/dev/null; then
  echo "run_conformance.sh: node is needed for the conformance suite (scripts/setup installs it)" >&2
  exit 1
fi
NODE_MAJOR="$(node -p 'process.versions.node.split(".")[0]')"
if [ "$NODE_MAJOR" -lt 20 ]; then
  echo "run_conformance.sh: node 20 or newer is needed, found $(node --version)" >&2
  exit 1
fi
[ -x "$GATEWAY" ] || { echo "run_conformance.sh: no gateway binary at $GATEWAY" >&2; exit 1; }

# The packages must be the ones the lock pins: setup writes the lock's hash beside them.
lock_hash="$(sha256sum "$HERE/package-lock.json" | cut -d' ' -f1)"
if [ "$(cat "$HERE/node_modules/.vantrel-lock-sha256" 2>/dev/null)" != "$lock_hash" ]; then
  echo "run_conformance.sh: the npm packages in $HERE/node_modules are missing or do not match package-lock.json; run scripts/setup" >&2
  exit 1
fi

VANTREL_GATEWAY_BIN="$(cd "$(dirname "$GATEWAY")" && pwd)/$(basename "$GATEWAY")"
export VANTREL_GATEWAY_BIN
export VANTREL_REPO_DIR="$REPO"
cd "$HERE"
node --test conformance.test.mjs
