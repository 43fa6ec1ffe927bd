# Sourced by the install tests: a temporary folder removed at exit, together with a program
# the test started that still runs; fail; and the wait for a first start's config.ini.
# The programs the tests start have no session bus (none of them needs one): without an
# address libdbus would start one through dbus-launch (dbus-x11), with files in ~/.dbus.

export DBUS_SESSION_BUS_ADDRESS=disabled:
tmp=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  chmod -R u+w "$tmp" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Waits for the program started as $pid, its output going to $tmp/run.log, to write the
# config.ini at CONFIG that names the book BOOK, and then ends it. Fails when the program
# ends first or no such config.ini comes within thirty seconds.
#   await_config CONFIG BOOK
await_config() {
  local config=$1 book=$2
  for _ in $(seq 1 300); do
    grep -qF "edFilepath=$book" "$config" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || { cat "$tmp/run.log" >&2; fail "the program ended at start"; }
    sleep 0.1
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  grep -qF "edFilepath=$book" "$config" 2>/dev/null ||
    { cat "$tmp/run.log" >&2; fail "no config.ini in $(dirname "$config") naming $book"; }
}
