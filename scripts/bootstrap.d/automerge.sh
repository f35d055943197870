#!/usr/bin/env bash
# Installs Automerge for the side-by-side figures of bench/doc_store (into its git-ignored
# node_modules). Quiet and quick when it is already there.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../bench/doc_store" && pwd)
if [ -f "$here/node_modules/@automerge/automerge/package.json" ]; then
  exit 0
fi
if ! command -v npm >/dev/null; then
  # Debian's npm; a machine with another Node.js distribution brings its own npm (and its
  # nodejs package conflicts with Debian's), so npm is not in the package lists.
  echo "bootstrap: installing npm"
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo=sudo; fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends npm >/dev/null
fi
echo "bootstrap: installing @automerge/automerge for bench/doc_store"
(cd "$here" && npm install --silent --no-audit --no-fund --no-package-lock >/dev/null)
