#!/usr/bin/env bash
# Installs the vCard readers of the npm registry that the exchange tests read exports with
# (tests/exchange/npm: exact versions, checked against the lock file's hashes) into
# BUILD_DIR/npm, npm's cache and logs there too: nothing goes into the home folder. Does
# nothing when that folder holds them already.
#   install_readers.sh BUILD_DIR
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dir=$(realpath -m "$1")/npm
mkdir -p "$dir"
if cmp -s "$here/npm/package-lock.json" "$dir/package-lock.json" &&
  [ -f "$dir/node_modules/.package-lock.json" ]; then
  exit 0
fi
cp "$here/npm/package.json" "$here/npm/package-lock.json" "$dir/"
(cd "$dir" && npm ci --cache "$dir/cache" --no-audit --no-fund --ignore-scripts \
  --no-update-notifier --loglevel=error)
