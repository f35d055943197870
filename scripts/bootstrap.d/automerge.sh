#!/usr/bin/env bash
# Installs Automerge for the side-by-side figures of bench/doc_store (into its git-ignored
# node_modules). Quiet and quick when it is already there.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../bench/doc_store" && pwd)
if [ -f "$here/node_modules/@automerge/automerge/package.json" ]; then
  exit 0
fi
if ! command -v npm >/dev/null; then
  echo "bootstrap: npm is missing; bench/doc_store will skip the Automerge figures" >&2
  exit 0
fi
echo "bootstrap: installing @automerge/automerge for bench/doc_store"
(cd "$here" && npm install --silent --no-audit --no-fund --no-package-lock >/dev/null)
