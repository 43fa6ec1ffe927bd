#!/usr/bin/env bash
# The random real-widget session on a private Xvfb display, where the clipboard and the
# primary selection are the X ones and are at times left without an owner (the offscreen
# platform's clipboard lives in the process and never is). The seed and the number of
# events come from the environment as for the offscreen run.
#   random_widgets_xvfb.sh WINDOW_TESTS [GTEST_ARGS...]
set -euo pipefail

tests=$1
shift
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/private-xvfb.sh"
command -v Xvfb >/dev/null || {
  echo "Xvfb is missing (scripts/install-deps.sh --test installs it)" >&2
  exit 1
}
start_private_xvfb
export QT_QPA_PLATFORM=xcb
"$tests" --gtest_filter='RandomWidgets.*' "$@"
