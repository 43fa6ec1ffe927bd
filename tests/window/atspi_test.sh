#!/usr/bin/env bash
# The window as a screen reader reads it over AT-SPI: the test program runs on a private
# Xvfb display with a session bus of its own, on which the accessibility bus is started
# before the program, since Qt's bridge joins only a bus that is already there.
#   atspi_test.sh TEST_PROGRAM [ARGUMENTS...]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/private-xvfb.sh"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in Xvfb dbus-run-session dbus-send /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null ||
    fail "$tool is missing (scripts/install-deps.sh --test installs it)"
done
/usr/bin/python3 -c 'import pyatspi' ||
  fail "python3-pyatspi is missing (scripts/install-deps.sh --test installs it)"

start_private_xvfb || fail "no private X display"
# The buses and the toolkit keep their files here, not in the user's home.
mkdir -m 700 "$tmp/runtime" "$tmp/home"
export XDG_RUNTIME_DIR="$tmp/runtime" HOME="$tmp/home"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
dbus-run-session -- bash -c '
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null
  "$@"' atspi "$@"
