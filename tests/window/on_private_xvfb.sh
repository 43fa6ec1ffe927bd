#!/usr/bin/env bash
# Runs a test program on Qt's X11 platform over a private Xvfb display of its own, so that
# what it does with the clipboard meets no other program.
#   on_private_xvfb.sh PROGRAM [ARGS...]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/private-xvfb.sh"
if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is missing (scripts/install-deps.sh --test installs it)" >&2
  exit 1
fi
start_private_xvfb
export QT_QPA_PLATFORM=xcb
LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "${BASH_SOURCE[0]}")/x11_leaks.supp"
export LSAN_OPTIONS
"$@"
