#!/usr/bin/env bash
# Runs the conformance suite: the official JavaScript auth and REST clients against two private
# local backend instances started from this checkout with the given gateway binary.
# Usage: run_conformance.sh GATEWAY_BINARY
# The npm packages are installed into a temporary copy of this folder, so the source tree stays
# clean and a fresh clone needs nothing but node, npm and the npm registry.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../../.." && pwd)"
GATEWAY="${1:?usage: run_conformance.sh GATEWAY_BINARY}"

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "run_conformance.sh: node and npm are needed for the conformance suite (scripts/setup installs them)" >&2
  exit 1
fi
NODE_MAJOR="$(node -p 'process.versions.node.split(".")[0]')"
if [ "$NODE_MAJOR" -lt 20 ]; then
  echo "run_conformance.sh: node 20 or newer is needed, found $(node --version)" >&2
  exit 1
fi
[ -x "$GATEWAY" ] || { echo "run_conformance.sh: no gateway binary at $GATEWAY" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cp "$HERE/package.json" "$HERE/package-lock.json" "$HERE"/*.mjs "$WORK/"
(cd "$WORK" && npm ci --no-audit --no-fund --loglevel=error)

export VANTREL_GATEWAY_BIN="$(cd "$(dirname "$GATEWAY")" && pwd)/$(basename "$GATEWAY")"
export VANTREL_REPO_DIR="$REPO"
cd "$WORK"
node --test conformance.test.mjs
